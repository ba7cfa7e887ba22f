(() => {
  const { invoke } = window.__ORVANE_INTERNALS__;
  window.__ORVANE__.process = {
    exit: (code = 0) => invoke("plugin:process|exit", { code }),
    relaunch: () => invoke("plugin:process|restart"),
  };
})();
