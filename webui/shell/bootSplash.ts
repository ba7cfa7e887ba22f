// The boot splash is static markup in the page so that it shows before any script; it goes once
// the front end is up and the logo has had its chance to paint (loaded or failed).

/** Starts removing the splash; the returned function stops a removal that has not happened yet. */
export function removeBootSplashWhenReady(doc: Document = document): () => void {
  const splash = doc.getElementById("boot-splash");
  if (!splash) return () => {};
  const logo = doc.getElementById("boot-logo");
  const view = doc.defaultView ?? window;
  let frame: number | undefined;

  const remove = () => {
    if (frame !== undefined) return;
    frame = view.requestAnimationFrame(() => splash.remove());
  };
  const stopListening = () => {
    logo?.removeEventListener("load", onDone);
    logo?.removeEventListener("error", onDone);
  };
  function onDone() {
    stopListening();
    remove();
  }

  if (!(logo instanceof view.HTMLImageElement) || logo.complete) {
    remove();
  } else {
    logo.addEventListener("load", onDone, { once: true });
    logo.addEventListener("error", onDone, { once: true });
  }

  return () => {
    stopListening();
    if (frame !== undefined) view.cancelAnimationFrame(frame);
  };
}
