"""The guide load of webui/bench/guide-load in the real program: the page of the built program
hands its guide worker the gzipped guide piece by piece through the shell's guide download
commands, from a host in a network namespace, and the web process (where WebKit runs the page and
its workers) is measured: its peak resident memory over what it held before the load.

Run by guide-load after its Node figures when the program is built and this runs as root:
    python3 webui/bench/guide_load_webkit.py GUIDE.xml.gz KEPT_MIB
"""

import http.server
import os
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402
from namespace_host import NamespaceHost  # noqa: E402

MiB = 1024 * 1024

# What guide.ts does with its worker, here with the worker as the build emitted it.
LOAD = """
const [url, workerUrl, store] = arguments;
const bridge = window.__ORVANE_INTERNALS__;
const started = performance.now();
let longest = 0, last = performance.now();
const ticker = setInterval(() => { const at = performance.now(); longest = Math.max(longest, at - last - 10); last = at; }, 10);
const finish = (result) => { clearInterval(ticker); done(result); };
const readBack = (playlistId) => new Promise((resolve, reject) => {
  const opening = indexedDB.open("provider-data");
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = async () => {
    const db = opening.result;
    const get = (key) => new Promise((got, failed) => {
      const request = db.transaction("epg").objectStore("epg").get(key);
      request.onsuccess = () => got(request.result);
      request.onerror = () => failed(request.error);
    });
    const head = await get(playlistId);
    const all = [];
    for (let index = 0; index < (head?.pieces ?? 0); index++) all.push(...(await get(`${playlistId}\u0000${index}`)).programs);
    db.close();
    resolve(all);
  };
});
bridge.invoke("guide_fetch_open", {url, timeoutMs: 600000}).then((opened) => {
  const worker = new Worker(workerUrl, {type: "module"});
  const programmes = [];
  let ended = false;
  worker.onmessage = (event) => {
    const reply = event.data;
    if (reply.kind === "more") {
      if (ended) return worker.postMessage({kind: "end"});
      bridge.invoke("guide_fetch_read", {id: opened.id}).then((piece) => {
        ended = piece.done;
        worker.postMessage(piece.data === "" ? {kind: "end"} : {kind: "bytes", bytes: piece.data});
      }, (error) => finish({error: String(error)}));
    } else if (reply.kind === "programmes") {
      for (const programme of reply.programmes) programmes.push(programme);
    } else if (reply.kind === "done") {
      worker.terminate();
      // A stored guide is read back from the cache once the worker has ended, as guide.ts does.
      (reply.stored ? readBack("bench-guide") : Promise.resolve(programmes)).then((all) => {
        window.__benchGuide = all;
        finish({programmes: all.length, stored: reply.stored, seconds: (performance.now() - started) / 1000, longestLagMs: longest});
      }, (error) => finish({error: String(error)}));
    } else {
      finish({error: reply.error});
    }
  };
  worker.onerror = (event) => finish({error: event.message || "worker failed"});
  worker.postMessage({kind: "start", nowSec: Math.floor(Date.now() / 1000), contentType: opened.contentType,
                      ...(store ? {store: {playlistId: "bench-guide"}} : {})});
}, (error) => finish({error: String(error)}));
"""


def web_processes():
    """The pids of WebKit's web processes running now."""
    found = []
    for status in Path("/proc").glob("[0-9]*/status"):
        try:
            text = status.read_text()
        except OSError:
            continue
        if re.search(r"^Name:\s+WebKitWebProces", text, re.M):
            found.append(int(status.parent.name))
    return found


def memory_of(pid):
    text = Path(f"/proc/{pid}/status").read_text()
    field = lambda name: int(re.search(rf"^{name}:\s+(\d+) kB", text, re.M).group(1)) * 1024
    return field("VmRSS"), field("VmHWM")


def file_handler(path):
    body = Path(path).read_bytes()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    return Handler


def main():
    guide, kept_mib = sys.argv[1], float(sys.argv[2])
    worker = next((ROOT / "build" / "webui-dist" / "assets").glob("xmltv-worker-*.js"))
    compressed = os.path.getsize(guide)
    budget = 2 * compressed + kept_mib * MiB
    host = NamespaceHost()
    display = harness.Display()
    try:
        server = host.serve(file_handler(guide))
        for store in (False, True):
            measure(display, f"{server.origin}/guide.xml.gz", f"orvane://localhost/assets/{worker.name}", store, budget)
    finally:
        display.close()
        host.close()


def measure(display, url, worker_url, store, budget):
    """One load in a program of its own, so that neither load starts from the other's heap."""
    before = set(web_processes())
    program = harness.Program(display)
    pids = []
    try:
        program.wait_loaded()
        pids = [pid for pid in web_processes() if pid not in before]
        program.session_request("POST", "/timeouts", {"script": 600_000})
        # The peak counts from here: writing 5 resets it to what the process holds now.
        for pid in pids:
            Path(f"/proc/{pid}/clear_refs").write_text("5")
        held = {pid: memory_of(pid)[0] for pid in pids}
        result = program.execute_async(LOAD, url, worker_url, store)
        if "error" in result:
            raise SystemExit(f"the load failed: {result['error']}")
        pid = max(pids, key=lambda p: memory_of(p)[1] - held[p])
        rss, peak = memory_of(pid)
        used = peak - held[pid]
        name = "stored by the worker" if store else "streamed"
        print(f"WebKit web process, {name}: {result['programmes']} programmes in {result['seconds']:.2f} s;"
              f" peak over start {used / MiB:.1f} MiB vs 2 x gzipped + kept = {budget / MiB:.1f} MiB:"
              f" ratio {used / budget:.2f} (goal <= 1.00); longest page timer lag {result['longestLagMs']:.0f} ms",
              flush=True)
    finally:
        program.close()
        harness.wait_for(lambda: not any(Path(f"/proc/{pid}").exists() for pid in pids), timeout=30)

if __name__ == "__main__":
    main()
