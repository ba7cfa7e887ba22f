"""The guide load of webui/bench/guide-load in the real program: the shell downloads the gzipped
guide from a host in a network namespace, reads it and hands the page its kept programmes through
the guide download commands, and the page stores them. The program's processes are measured: the
peak resident memory of each over what it held before the load.

Run by guide-load after its Node figures when the program is built and this runs as root:
    python3 webui/bench/guide_load_program.py GUIDE.xml.gz KEPT_MIB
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

# What the program does with a guide inside the shell (guideShell.ts, then the cache's putGuide):
# the shell reads the guide and hands over its kept programmes a batch per call; the page stores
# them in pieces of 10,000 and keeps them.
LOAD = """
const [url] = arguments;
const bridge = window.__ORVANE_INTERNALS__;
let started = performance.now();
let longest = 0, last = performance.now();
const ticker = setInterval(() => { const at = performance.now(); longest = Math.max(longest, at - last - 10); last = at; }, 10);
const finish = (result) => { clearInterval(ticker); window.__benchResult = result; };
const store = (playlistId, programs) => new Promise((resolve, reject) => {
  // The program's own database, made as the program makes it when this is its first use.
  const opening = indexedDB.open("provider-data", 6);
  opening.onupgradeneeded = () => {
    if (!opening.result.objectStoreNames.contains("epg")) opening.result.createObjectStore("epg", {keyPath: "playlistId"});
  };
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const db = opening.result;
    const transaction = db.transaction("epg", "readwrite");
    const epg = transaction.objectStore("epg");
    const pieces = Math.ceil(programs.length / 10000);
    const put = (index) => {
      if (index === pieces) return epg.put({playlistId, fetched_at: new Date().toISOString(), pieces});
      epg.put({playlistId: `${playlistId}\\u0000${index}`, programs: programs.slice(index * 10000, (index + 1) * 10000)})
        .onsuccess = () => put(index + 1);
    };
    put(0);
    transaction.oncomplete = () => { db.close(); resolve(); };
    transaction.onerror = () => reject(transaction.error);
  };
});
(async () => {
  // The page is busy for a moment after WebDriver hands it this script; the load starts after.
  await new Promise((settled) => setTimeout(settled, 500));
  started = performance.now();
  longest = 0;
  const {id} = await bridge.invoke("guide_fetch_open", {url, timeoutMs: 600000});
  const programmes = [];
  for (;;) {
    const batch = await bridge.invoke("guide_fetch_read", {id});
    for (const programme of batch.programmes) programmes.push(programme);
    if (batch.done) break;
  }
  const read = (performance.now() - started) / 1000;
  const longestReading = longest;
  longest = 0;
  await store("bench-guide", programmes);
  window.__benchGuide = programmes;
  finish({programmes: programmes.length, read, seconds: (performance.now() - started) / 1000,
          longestReadingMs: longestReading, longestStoringMs: longest});
})().catch((error) => finish({error: String(error)}));
"""


def webkit_processes(name):
    """The pids of WebKit's processes of this name (as /proc shortens it) running now."""
    found = []
    for status in Path("/proc").glob("[0-9]*/status"):
        try:
            text = status.read_text()
        except OSError:
            continue
        if re.search(rf"^Name:\s+{name}", text, re.M):
            found.append(int(status.parent.name))
    return found


def program_processes():
    """The pids of the program itself running now: the shell, where the guide is read."""
    program = (ROOT / "build" / "src" / "orvane").resolve()
    found = []
    for exe in Path("/proc").glob("[0-9]*/exe"):
        try:
            if exe.resolve() == program:
                found.append(int(exe.parent.name))
        except OSError:
            continue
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
    compressed = os.path.getsize(guide)
    budget = 2 * compressed + kept_mib * MiB
    host = NamespaceHost()
    display = harness.Display()
    try:
        server = host.serve(file_handler(guide))
        measure(display, f"{server.origin}/guide.xml.gz", budget)
    finally:
        display.close()
        host.close()


def measure(display, url, budget):
    """One load in a program started for it."""
    kinds = {"shell process (reads the guide)": program_processes,
             "web process (keeps the programmes)": lambda: webkit_processes("WebKitWebProces"),
             "network process (stores them)": lambda: webkit_processes("WebKitNetworkP")}
    before = {kind: set(find()) for kind, find in kinds.items()}
    program = harness.Program(display)
    pids = []
    try:
        program.wait_loaded()
        groups = {kind: [pid for pid in find() if pid not in before[kind]] for kind, find in kinds.items()}
        pids = [pid for group in groups.values() for pid in group]
        program.session_request("POST", "/timeouts", {"script": 600_000})
        # The peak counts from here: writing 5 resets it to what the process holds now.
        for pid in pids:
            Path(f"/proc/{pid}/clear_refs").write_text("5")
        held = {pid: memory_of(pid)[0] for pid in pids}
        # Started here and waited for below: a load takes longer than one WebDriver request may.
        program.execute(LOAD, url)
        result = harness.wait_for(lambda: program.execute("return window.__benchResult || null"), timeout=600, interval=0.5)
        if "error" in result:
            raise SystemExit(f"the load failed: {result['error']}")
        print(f"the program: {result['programmes']} programmes read in {result['read']:.2f} s and stored by"
              f" {result['seconds']:.2f} s; longest page timer lag {result['longestReadingMs']:.0f} ms while"
              f" reading, {result['longestStoringMs']:.0f} ms while storing (goal <= 100 ms)", flush=True)
        for kind, group in groups.items():
            used = max(memory_of(pid)[1] - held[pid] for pid in group)
            print(f"  {kind}: peak over start {used / MiB:.1f} MiB vs 2 x gzipped + kept = {budget / MiB:.1f} MiB:"
                  f" ratio {used / budget:.2f} (goal <= 1.00)", flush=True)
    finally:
        program.close()
        harness.wait_for(lambda: not any(Path(f"/proc/{pid}").exists() for pid in pids), timeout=30)


if __name__ == "__main__":
    main()
