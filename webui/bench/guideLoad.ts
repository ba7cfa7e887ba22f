// Loads a large gzipped guide the way the page does outside the shell (it hands the worker one
// piece of the compressed body at a time, the worker inflates, decodes and parses it and hands
// back only the programmes of the next day; once more with the worker storing them first, in
// fake-indexeddb, which unlike a browser's database keeps its copy in this process) and, in
// another process, parses the same guide the plain way (inflated and decoded whole, then parsed
// as one text), and prints both side by side. Inside the shell the shell reads the guide; the
// script beside this one measures that in the built program.
//
// Run with: bash webui/bench/guide-load   (builds this file with rolldown and runs it with node)
import { spawnSync } from "node:child_process";
import { createWriteStream, existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { open } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { monitorEventLoopDelay, performance } from "node:perf_hooks";
import { Worker, isMainThread, parentPort, workerData } from "node:worker_threads";
import { createGzip, gunzipSync } from "node:zlib";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { parseXmltvProgrammes, type Programme } from "../sources/xmltv.ts";
import { guideReaderSession, type GuidePageMessage, type GuideWorkerReply } from "../sources/xmltvStream.ts";

const CHANNELS = Number(process.env.GUIDE_BENCH_CHANNELS ?? 5_000);
const DAYS = 7;
const SLOT_SECONDS = 1_800;
/** The size of each piece handed to the worker. */
const PIECE_BYTES = 256 * 1024;
const MiB = 1024 * 1024;

const WORDS = (
  "news weather sport film drama comedy series episode season live studio guests report update world local " +
  "music concert documentary nature history science travel food kitchen garden house quiz game show talk " +
  "morning evening night late special final classic premiere repeat highlights interview review magazine"
).split(" ");

function xmltvTime(seconds: number): string {
  return new Date(seconds * 1000).toISOString().replace(/[-:T]/g, "").slice(0, 14) + " +0000";
}

/** A guide that starts half a day ago and runs for a week, with one-line descriptions. */
async function generate(path: string, now: number): Promise<void> {
  const gzip = createGzip({ level: 6 });
  const out = createWriteStream(path);
  gzip.pipe(out);
  const write = (text: string) => (gzip.write(text) ? Promise.resolve() : new Promise<void>((r) => gzip.once("drain", () => r())));
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const words = (count: number) => Array.from({ length: count }, () => WORDS[Math.floor(random() * WORDS.length)]).join(" ");
  // Descriptions repeat as real guides' do (the same show all week), which is what gzip lives on.
  const SENTENCES = Array.from({ length: 64 }, () => words(10));
  const TITLES = Array.from({ length: 64 }, () => words(2));
  const pick = (list: string[]) => list[Math.floor(random() * list.length)];
  await write('<?xml version="1.0" encoding="UTF-8"?>\n<tv generator-info-name="bench">\n');
  for (let channel = 0; channel < CHANNELS; channel++) {
    await write(`<channel id="ch${channel}.bench"><display-name>Channel ${channel}</display-name></channel>\n`);
  }
  const from = Math.floor((now - 43_200) / 3600) * 3600;
  const slots = (DAYS * 86_400) / SLOT_SECONDS;
  for (let channel = 0; channel < CHANNELS; channel++) {
    const parts: string[] = [];
    for (let slot = 0; slot < slots; slot++) {
      const start = from + slot * SLOT_SECONDS;
      parts.push(
        `<programme start="${xmltvTime(start)}" stop="${xmltvTime(start + SLOT_SECONDS)}" channel="ch${channel}.bench">` +
          `<title lang="en">${pick(TITLES)}</title><desc>${pick(SENTENCES)} ${words(1)}.</desc></programme>\n`,
      );
    }
    await write(parts.join(""));
  }
  await write("</tv>\n");
  await new Promise<void>((resolve) => {
    out.on("close", () => resolve());
    gzip.end();
  });
}

const peakRssBytes = () => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync("/proc/self/status", "utf8"))?.[1] ?? 0) * 1024;
const rssBytes = () => process.memoryUsage().rss;
const gc = () => (globalThis as unknown as { gc?: () => void }).gc?.();

interface Figures {
  seconds: number;
  programmes: number;
  baselineRss: number;
  peakRss: number;
  keptHeap: number;
  longestMainTaskMs?: number;
  loopLagMs?: number;
  storeCloneMs?: number;
}

/** The heap the kept programmes take: measured by letting them go. */
function keptHeapOf(hold: { programmes: Programme[] | null }): number {
  gc();
  const withThem = process.memoryUsage().heapUsed;
  hold.programmes = null;
  gc();
  return withThem - process.memoryUsage().heapUsed;
}

/** The page's side: answers each "more" with the next piece of the file. */
async function streamed(path: string, now: number, store: boolean): Promise<Figures> {
  gc();
  const baselineRss = rssBytes();
  const loop = monitorEventLoopDelay({ resolution: 1 });
  const file = await open(path);
  const started = performance.now();
  const hold: { programmes: Programme[] | null } = { programmes: [] };
  let count = 0;
  let longestTask = 0;
  const timed = (work: () => void) => {
    const at = performance.now();
    work();
    longestTask = Math.max(longestTask, performance.now() - at);
  };
  loop.enable();
  await new Promise<void>((resolve, reject) => {
    const worker = new Worker(new URL(import.meta.url), { workerData: { role: "guide-worker" } });
    const buffer = Buffer.alloc(PIECE_BYTES);
    worker.on("message", (reply: GuideWorkerReply) =>
      timed(() => {
        if (reply.kind === "more") {
          void file.read(buffer, 0, PIECE_BYTES, null).then(({ bytesRead }) =>
            timed(() => {
              const message: GuidePageMessage =
                bytesRead === 0 ? { kind: "end" } : { kind: "bytes", bytes: buffer.slice(0, bytesRead) };
              worker.postMessage(message);
            }),
          );
        } else if (reply.kind === "programmes") {
          for (const programme of reply.programmes) hold.programmes!.push(programme);
        } else if (reply.kind === "done") {
          if (store && !reply.stored) reject(new Error("the worker did not store the guide"));
          // A stored guide stays in the worker's database (fake-indexeddb, in that thread here).
          if (store) count = reply.count;
          void worker.terminate().then(() => resolve());
        } else {
          reject(new Error(reply.error));
        }
      }),
    );
    worker.on("error", reject);
    worker.postMessage({
      kind: "start",
      nowSec: now,
      contentType: "application/octet-stream",
      ...(store ? { store: { playlistId: "bench" } } : {}),
    } satisfies GuidePageMessage);
  });
  loop.disable();
  const seconds = (performance.now() - started) / 1000;
  await file.close();
  const programmes = store ? count : hold.programmes!.length;
  const peakRss = peakRssBytes();
  // What storing the kept programmes from the page would cost it: IndexedDB clones them there.
  const cloneStarted = performance.now();
  structuredClone(hold.programmes);
  const storeCloneMs = performance.now() - cloneStarted;
  return {
    storeCloneMs,
    seconds,
    programmes,
    baselineRss,
    peakRss,
    keptHeap: keptHeapOf(hold),
    longestMainTaskMs: longestTask,
    loopLagMs: loop.max / 1e6,
  };
}

async function plain(path: string, now: number): Promise<Figures> {
  gc();
  const baselineRss = rssBytes();
  const started = performance.now();
  const text = new TextDecoder().decode(gunzipSync(readFileSync(path)));
  const hold: { programmes: Programme[] | null } = { programmes: parseXmltvProgrammes(text, now) };
  const seconds = (performance.now() - started) / 1000;
  return { seconds, programmes: hold.programmes!.length, baselineRss, peakRss: peakRssBytes(), keptHeap: keptHeapOf(hold) };
}

function runChild(mode: string, path: string, now: number, flags: string[] = []): Figures {
  const child = spawnSync(process.execPath, [...flags, "--expose-gc", "--max-old-space-size=4096", process.argv[1]!, mode, path, String(now)], {
    encoding: "utf8",
    maxBuffer: 1 << 20,
  });
  if (child.status !== 0) throw new Error(`${mode} run failed: ${child.stderr}`);
  return JSON.parse(child.stdout) as Figures;
}

async function main(): Promise<void> {
  const [mode, pathArg, nowArg] = process.argv.slice(2);
  if (mode === "streamed" || mode === "stored" || mode === "plain") {
    const now = Number(nowArg);
    const figures = mode === "plain" ? await plain(pathArg!, now) : await streamed(pathArg!, now, mode === "stored");
    process.stdout.write(JSON.stringify(figures));
    return;
  }
  const now = Math.floor(Date.now() / 1000);
  const path = mode ?? join(tmpdir(), "orvane-bench-guide-5000x7.xml.gz");
  if (!existsSync(path)) {
    console.log(`generating ${path} ...`);
    await generate(path, now);
  }
  const compressed = statSync(path).size;
  const xmlBytes = gunzipSync(readFileSync(path)).length;
  const plainRun = runChild("plain", path, now);
  const streamRun = runChild("streamed", path, now);
  // The same load with V8's young generation kept small: what is left is what the load holds.
  const smallYoungRun = runChild("streamed", path, now, ["--max-semi-space-size=1"]);
  const storedRun = runChild("stored", path, now);
  const mib = (bytes: number) => (bytes / MiB).toFixed(1);
  console.log(`guide: ${CHANNELS} channels x ${DAYS} days, ${mib(compressed)} MiB gzipped, ${mib(xmlBytes)} MiB XML`);
  console.log("                          plain parse   streamed load   streamed, stored by the worker");
  const row = (name: string, a: string, b: string, c: string) =>
    console.log(`${name.padEnd(26)}${a.padStart(11)}   ${b.padStart(13)}   ${c.padStart(13)}`);
  const runs = [plainRun, streamRun, storedRun] as const;
  const each = (figure: (run: Figures) => string) => runs.map(figure) as [string, string, string];
  row("seconds", ...each((run) => run.seconds.toFixed(2)));
  row("programmes kept", ...each((run) => String(run.programmes)));
  row("XML MiB/s", ...each((run) => (xmlBytes / MiB / run.seconds).toFixed(0)));
  row("peak RSS MiB", ...each((run) => mib(run.peakRss)));
  row("RSS before load MiB", ...each((run) => mib(run.baselineRss)));
  row("kept programmes MiB", ...each((run) => mib(run.keptHeap)));
  row("longest page task ms", "-", streamRun.longestMainTaskMs!.toFixed(1), storedRun.longestMainTaskMs!.toFixed(1));
  row("page event-loop lag ms", "-", streamRun.loopLagMs!.toFixed(1), storedRun.loopLagMs!.toFixed(1));
  const budget = 2 * compressed + streamRun.keptHeap;
  for (const [name, run] of [
    ["streamed", streamRun],
    ["streamed, 1 MiB semi-space", smallYoungRun],
    ["stored by the worker", storedRun],
  ] as const) {
    const used = run.peakRss - run.baselineRss;
    console.log(
      `${name}: peak over start ${mib(used)} MiB vs 2 x gzipped + kept = ${mib(budget)} MiB: ratio ${(used / budget).toFixed(2)} (goal <= 1.00)`,
    );
  }
  console.log(`plain:    peak over start ${mib(plainRun.peakRss - plainRun.baselineRss)} MiB: ratio ${((plainRun.peakRss - plainRun.baselineRss) / budget).toFixed(2)}`);
  console.log(`longest task of the page's thread: ${Math.max(streamRun.longestMainTaskMs!, storedRun.longestMainTaskMs!).toFixed(1)} ms (goal <= 100 ms)`);
  console.log(`storing the kept programmes from the page would block it for ${streamRun.storeCloneMs!.toFixed(1)} ms; outside the shell the worker stores them`);
  console.log(`streamed time / plain time: ${(streamRun.seconds / plainRun.seconds).toFixed(2)}`);
  // For the same guide read in the real program (guide_load_program.py).
  const figures = process.env.GUIDE_BENCH_FIGURES;
  if (figures) writeFileSync(figures, JSON.stringify({ path, keptMiB: streamRun.keptHeap / MiB }));
}

if (isMainThread) {
  void main().catch((error: unknown) => {
    console.error(error);
    process.exit(1);
  });
} else if ((workerData as { role?: string } | null)?.role === "guide-worker") {
  globalThis.indexedDB = new IDBFactory();
  globalThis.IDBKeyRange = IDBKeyRange;
  const receive = guideReaderSession((reply) => parentPort!.postMessage(reply));
  parentPort!.on("message", (message: GuidePageMessage) => receive(message));
}
