(() => {
  const { invoke } = window.__ORVANE_INTERNALS__;
  window.__ORVANE__.updater = {
    check: (options = {}) => invoke("plugin:updater|check", options),
    download: (args = {}) => invoke("plugin:updater|download", args),
    install: (args = {}) => invoke("plugin:updater|install", args),
    downloadAndInstall: (args = {}) => invoke("plugin:updater|download_and_install", args),
  };
})();
