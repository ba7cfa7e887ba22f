(() => {
  const { invoke } = window.__ORVANE_INTERNALS__;
  window.__ORVANE__.opener = {
    openUrl: (url, openWith) => invoke("plugin:opener|open_url", { url, with: openWith }),
    openPath: (path, openWith) => invoke("plugin:opener|open_path", { path, with: openWith }),
    revealItemInDir: (paths) =>
      invoke("plugin:opener|reveal_item_in_dir", { paths: Array.isArray(paths) ? paths : [paths] }),
  };
})();
