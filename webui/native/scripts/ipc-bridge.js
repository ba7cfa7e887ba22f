// The shell's IPC bridge. Runs before any page script, so it keeps its own references to the
// platform functions it uses: a page that later replaces fetch or JSON cannot intercept calls.
(() => {
  if (window.__ORVANE_INTERNALS__) return;
  const fetchImpl = window.fetch.bind(window);
  const { parse, stringify } = JSON;
  const endpoint = "ipc://localhost/";
  const listeners = new Map();
  let nextListenerId = 1;

  const isBytes = (value) => value instanceof Uint8Array || value instanceof ArrayBuffer;

  async function invoke(cmd, args) {
    const bytes = isBytes(args);
    let response;
    try {
      response = await fetchImpl(endpoint + encodeURIComponent(cmd), {
        method: "POST",
        headers: { "Content-Type": bytes ? "application/octet-stream" : "application/json" },
        body: bytes ? args : stringify(args ?? {}),
      });
    } catch (error) {
      throw `IPC call ${cmd} failed: ${error}`;
    }
    const text = await response.text();
    let value = null;
    if (text !== "") {
      try {
        value = parse(text);
      } catch {
        value = text;
      }
    }
    if (!response.ok) throw value;
    return value;
  }

  function listen(event, handler) {
    const id = nextListenerId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return id;
  }

  function unlisten(event, id) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    handlers.delete(id);
    if (handlers.size === 0) listeners.delete(event);
  }

  // Native code calls this with the event's name and its payload as JSON text.
  function dispatchEvent(event, payloadJson) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    const payload = parse(payloadJson);
    for (const handler of [...handlers.values()]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`listener of ${event} failed`, error);
      }
    }
  }

  function convertFileSrc(path) {
    return "asset://localhost" + path.split("/").map(encodeURIComponent).join("/");
  }

  Object.defineProperty(window, "__ORVANE_INTERNALS__", {
    value: Object.freeze({ invoke, listen, unlisten, convertFileSrc, __dispatchEvent: dispatchEvent }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, "isOrvane", { value: true, writable: false, configurable: false });
})();
