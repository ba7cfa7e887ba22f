"""An idle program is idle: CPU per process while nothing plays and nothing changes.

Starts the real program under Xvfb (through the whole-program tests' harness), signs in against
the real backend and adds an M3U source with a guide as a new user does, then rests on the TV
page, the About page and, signed out, the landing page again, and prints the share of a core each process
used over the idle window beside the goal. Before that, it follows the landing page's start-up:
how long the web process keeps its main thread busy after the page has loaded.

    python3 bench/idle/run.py [IDLE_SECONDS]   (needs root for the source's network namespace)

With ORVANE_IDLE_THREADS=1 it also prints the busiest threads of each process and what the page
keeps doing at rest (timers and frames it asks for, animations that run).
"""

import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
E2E = ROOT / "tests" / "e2e"
sys.path.insert(0, str(E2E))

import harness  # noqa: E402
from test_add_m3u_source import AddM3uSourceTest  # noqa: E402

GOALS = {"orvane": 1.0, "web process": 5.0}
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid, task=None):
    path = f"/proc/{pid}/task/{task}/stat" if task else f"/proc/{pid}/stat"
    fields = Path(path).read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def children(pid):
    found = []
    for task in Path(f"/proc/{pid}/task").iterdir():
        found += [int(child) for child in (task / "children").read_text().split()]
    return found


def comm(pid, task=None):
    path = f"/proc/{pid}/task/{task}/comm" if task else f"/proc/{pid}/comm"
    return Path(path).read_text().strip()


class Processes:
    """The program and its web processes (WebKit's network process is left out: it only moves
    what the page asks for)."""

    def __init__(self, driver_pid):
        programs = [pid for pid in children(driver_pid) if comm(pid) == "orvane"]
        if not programs:
            raise RuntimeError("the program is not running under the driver")
        self.program = programs[0]

    def web_processes(self):
        return [pid for pid in children(self.program) if comm(pid).startswith("WebKitWebProces")]

    def sample(self):
        """CPU-seconds so far, by process and by thread."""
        groups = {"orvane": [self.program], "web process": self.web_processes()}
        totals, threads = {}, {}
        for name, pids in groups.items():
            totals[name] = 0.0
            for pid in pids:
                try:
                    totals[name] += cpu_seconds(pid)
                    for task in os.listdir(f"/proc/{pid}/task"):
                        threads[(name, pid, int(task))] = (comm(pid, task), cpu_seconds(pid, task))
                except FileNotFoundError:
                    pass
        return totals, threads


def idle_shares(processes, seconds):
    """The percentage of one core each process used over `seconds` of rest, and the threads."""
    before, threads_before = processes.sample()
    started = time.monotonic()
    time.sleep(seconds)
    after, threads_after = processes.sample()
    elapsed = time.monotonic() - started
    shares = {name: 100 * (after[name] - before.get(name, 0)) / elapsed for name in after}
    busy = []
    for key, (name, spent) in threads_after.items():
        if key in threads_before:
            busy.append((100 * (spent - threads_before[key][1]) / elapsed, key[0], name))
    return shares, sorted(busy, reverse=True)[:6]


def age_seconds(pid):
    """Seconds since the process started."""
    started = int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[19]) / TICKS
    return float(Path("/proc/uptime").read_text().split()[0]) - started


def start_up_busy(processes, window=12.0, step=0.25):
    """Seconds after the page loaded until the web process's main thread last spent more than
    half of a quarter-second busy, and the CPU-seconds it spent in the window."""
    pid = processes.web_processes()[0]
    last_busy, previous = 0.0, cpu_seconds(pid, pid)
    first = previous
    started = time.monotonic()
    while time.monotonic() - started < window:
        time.sleep(step)
        now = cpu_seconds(pid, pid)
        if now - previous > step / 2:
            last_busy = time.monotonic() - started
        previous = now
    return last_busy, previous - first


PAGE_PROBE = """
const seconds = arguments[0];
const counts = {timeout: 0, interval: 0, frame: 0};
const where = {};
const note = (kind) => {
  counts[kind]++;
  const line = (new Error().stack || "").split("\\n")[2] || "?";
  where[kind + " " + line.trim()] = (where[kind + " " + line.trim()] || 0) + 1;
};
const originals = {setTimeout: window.setTimeout, setInterval: window.setInterval,
                   requestAnimationFrame: window.requestAnimationFrame};
window.setTimeout = function (...a) { note("timeout"); return originals.setTimeout.apply(this, a); };
window.setInterval = function (...a) { note("interval"); return originals.setInterval.apply(this, a); };
window.requestAnimationFrame = function (...a) { note("frame"); return originals.requestAnimationFrame.apply(this, a); };
let longTasks = 0;
let observer = null;
try {
  observer = new PerformanceObserver((list) => { longTasks += list.getEntries().length; });
  observer.observe({entryTypes: ["longtask"]});
} catch (e) { longTasks = -1; }
originals.setTimeout.call(window, () => {
  Object.assign(window, originals);
  if (observer) observer.disconnect();
  const animations = document.getAnimations().filter((a) => a.playState === "running").map((a) => {
    const target = a.effect && a.effect.target;
    return (a.animationName || a.transitionProperty || "animation") + " on " +
      (target ? target.tagName.toLowerCase() + "." + String(target.className).split(" ").slice(0, 4).join(".") : "?");
  });
  done({counts, where, animations, longTasks, videos: document.querySelectorAll("video").length});
}, seconds * 1000);
"""


def probe_page(program, seconds=3):
    """What the page keeps doing at rest: timers and frames asked for, running animations."""
    found = program.execute_async(PAGE_PROBE, seconds)
    print(f"{'':16}   page over {seconds} s: {found['counts']} long tasks {found['longTasks']}"
          f" videos {found['videos']}")
    for place, count in sorted(found["where"].items(), key=lambda item: -item[1])[:5]:
        print(f"{'':16}     {count:5} {place[:150]}")
    for animation in sorted(set(found["animations"]))[:8]:
        print(f"{'':16}     running: {found['animations'].count(animation)} x {animation[:120]}")


def wait_still(program, timeout=40.0):
    """Seconds until the page runs no animation (a title scrolling its few passes, say), or None
    when one still runs at the timeout."""
    started = time.monotonic()
    still = harness.wait_for(lambda: program.execute(
        "return document.getAnimations().every((a) => a.playState !== 'running')"), timeout, 0.2)
    return time.monotonic() - started if still else None


def wait_moving(program, timeout=10.0):
    """Whether a title starts scrolling within `timeout`."""
    return harness.wait_for(lambda: program.execute(
        "return document.getAnimations().some((a) => a.playState === 'running')"), timeout, 0.1)


def settle(program, page):
    """Waits for the page to stop moving; says so when it moved a while after it showed."""
    time.sleep(2)
    moving = wait_still(program)
    if moving is None:
        print(f"{page:16} an animation still runs after 42 s: measured while it runs", flush=True)
    elif moving > 0.5:
        print(f"{page:16} moved for {2 + moving:.0f} s after it showed (a title scrolling its passes)", flush=True)


def report(page, shares, threads, show_threads):
    cells = "  ".join(f"{name} {shares[name]:6.1f} % (goal < {GOALS[name]:.0f} %)" for name in GOALS)
    print(f"{page:16} {cells}", flush=True)
    if show_threads:
        for share, process, thread in threads:
            print(f"{'':16}   {process:12} {thread:18} {share:6.1f} %")


def main():
    idle = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    if os.environ.get("ORVANE_E2E_SESSION") != "1":
        env = dict(os.environ, ORVANE_E2E_SESSION="1", NO_AT_BRIDGE="1")
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable, __file__, *sys.argv[1:]], env)
    if os.geteuid() != 0:
        sys.exit("bench: needs root to make the source's network namespace")
    show_threads = os.environ.get("ORVANE_IDLE_THREADS") == "1"
    harness.DISPLAY = harness.Display()
    # The M3U journey's own servers, account and program, and its user's steps.
    try:
        AddM3uSourceTest.setUpClass()
        program, provider = AddM3uSourceTest.program, AddM3uSourceTest.provider
        processes = Processes(program.driver.process.pid)
        web = processes.web_processes()[0]
        print(f"the landing page loaded {age_seconds(web):.1f} s after the web process started, its main thread "
              f"busy for {cpu_seconds(web, web):.1f} CPU-seconds by then", flush=True)
        busy_until, spent = start_up_busy(processes)
        print(f"start-up on the landing page: the web process's main thread busy until {busy_until:.1f} s "
              f"after load ({spent:.1f} CPU-seconds in 12 s; goal: done within 1 s)", flush=True)
        print(f"share of one core over {idle:.0f} s at rest", flush=True)

        def rest(page):
            shares, threads = idle_shares(processes, idle)
            report(page, shares, threads, show_threads)
            if show_threads:
                probe_page(program)

        rest("landing page")
        user = AddM3uSourceTest()
        user.sign_in_and_add_the_source()
        user.wait_for_text(provider.names[0])
        user.wait_for_pattern(r"Show on \S+ at 0 \u00a3")
        # The first seconds of an untouched guide: the focused row's name and the selected
        # programme's title scroll their passes, nothing else changes.
        if wait_moving(program):
            shares, threads = idle_shares(processes, min(idle, 6.0))
            report("TV, titles move", shares, threads, show_threads)
        settle(program, "TV page (guide)")
        rest("TV page (guide)")

        user.click("Open menu")
        user.click("About")
        user.wait_for_text("Version")
        settle(program, "About page")
        rest("About page")

        user.click("Open menu")
        user.click("Logout")
        user.find("Sign In")
        settle(program, "signed out")
        rest("signed out")
    finally:
        AddM3uSourceTest.tearDownClass()
        harness.DISPLAY.close()


if __name__ == "__main__":
    main()
