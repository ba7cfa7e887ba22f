// The shell's global API object; the plug-in scripts that follow attach to it.
(() => {
  if (window.__ORVANE__) return;
  const internals = window.__ORVANE_INTERNALS__;
  window.__ORVANE__ = {
    core: {
      invoke: (cmd, args) => internals.invoke(cmd, args),
      convertFileSrc: (path) => internals.convertFileSrc(path),
    },
    event: {
      listen: async (event, handler) => {
        await internals.invoke("plugin:event|listen", { event });
        const id = internals.listen(event, handler);
        return () => {
          internals.unlisten(event, id);
          internals.invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
        };
      },
      emit: (event, payload) => internals.invoke("plugin:event|emit", { event, payload }),
    },
  };
})();
