// Links meant for a new window, or clicked with Ctrl or Shift, open in the desktop's default
// handler instead of the program's own window. The listener sits on window in the bubbling phase,
// so the page's own handlers have run by then and may have handled the click already.
(() => {
  const { invoke } = window.__ORVANE_INTERNALS__;
  const outsideSchemes = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event
      .composedPath()
      .find((node) => node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement);
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!outsideSchemes.has(url.protocol)) return;
    event.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch((error) =>
      console.error("opening a link failed", error),
    );
  });
})();
