// A playlist's programme guide: downloaded and read off the page as it arrives (by the shell inside
// it, else by a worker), stored in the catalogue cache and downloaded again once it is eight hours
// old. A download that fails or is not a guide leaves the stored guide as it was.
import { announceCatalogueChange } from "./catalogueChanges.ts";
import { readCachedEpg, readCachedMeta, writeCachedEpg, writeCachedMeta, type Playlist } from "./catalogueCache.ts";
import { readGuideInShell } from "./guideShell.ts";
import { openGuideSource, type GuideByteSource } from "./guideSource.ts";
import { isNativeShell } from "./requestLayer.ts";
import { singleFlight } from "./singleFlight.ts";
import { workersAvailable } from "./workerRequest.ts";
import { guideUrlOf, type Programme } from "./xmltv.ts";
import { readGuideStream, type GuidePageMessage, type GuideStore, type GuideWorkerReply } from "./xmltvStream.ts";

const GUIDE_MAX_AGE_MS = 28_800_000;
const UNREACHABLE_MESSAGE = "Cannot reach EPG guide URL. Check the XMLTV link and try again.";

const nowSeconds = () => Math.floor(Date.now() / 1000);

/** A failure of the download itself, as opposed to a body that is not a guide. */
class UnreachableGuide extends Error {
  constructor() {
    super(UNREACHABLE_MESSAGE);
  }
}

async function readPiece(source: GuideByteSource): Promise<Uint8Array | null> {
  try {
    return await source.read();
  } catch {
    throw new UnreachableGuide();
  }
}

/** Reads the guide on the page's own thread, for platforms without workers. */
async function readGuideHere(source: GuideByteSource): Promise<Programme[]> {
  const programmes: Programme[] = [];
  const body = new ReadableStream<Uint8Array>(
    {
      pull: async (controller) => {
        const piece = await readPiece(source);
        if (piece === null) controller.close();
        else controller.enqueue(piece);
      },
    },
    { highWaterMark: 0 },
  );
  await readGuideStream(body, source.contentType, nowSeconds(), (batch) => programmes.push(...batch));
  return programmes;
}

interface ReadGuide {
  programs: Programme[];
  /** Whether the worker stored the programmes in the cache itself. */
  stored: boolean;
}

/**
 * Reads the guide in a worker of its own, which asks for each piece of the body once it has read
 * the one before, and stores it when given where; a worker failure fails the read, it is not
 * retried here.
 */
function readGuideInWorker(source: GuideByteSource, store?: GuideStore): Promise<ReadGuide> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./xmltv-worker.ts", import.meta.url), { type: "module" });
    const programmes: Programme[] = [];
    let settled = false;
    const settle = (error?: Error, stored = false) => {
      if (settled) return;
      settled = true;
      worker.terminate();
      if (error) reject(error);
      else resolve({ programs: programmes, stored });
    };
    const post = (message: GuidePageMessage) => {
      if (!settled) worker.postMessage(message);
    };
    worker.onmessage = (event: MessageEvent<GuideWorkerReply>) => {
      const reply = event.data;
      if (reply.kind === "more") {
        readPiece(source).then(
          (piece) => post(piece === null ? { kind: "end" } : { kind: "bytes", bytes: piece }),
          (error: Error) => settle(error),
        );
      } else if (reply.kind === "programmes") {
        for (const programme of reply.programmes) programmes.push(programme);
      } else if (reply.kind === "done") {
        settle(undefined, reply.stored);
      } else {
        settle(new Error(reply.error || "Failed to parse XMLTV"));
      }
    };
    worker.onerror = (event: ErrorEvent) => settle(new Error(event.message || "XMLTV worker failed"));
    post({ kind: "start", nowSec: nowSeconds(), contentType: source.contentType, ...(store ? { store } : {}) });
  });
}

/** The guide read on the page's side, by the browser's fetch and a worker. */
async function fetchGuideHere(url: string, store?: GuideStore): Promise<ReadGuide> {
  let source: GuideByteSource;
  try {
    source = await openGuideSource(url);
  } catch {
    throw new Error(UNREACHABLE_MESSAGE);
  }
  try {
    const read = workersAvailable()
      ? await readGuideInWorker(source, store)
      : { programs: await readGuideHere(source), stored: false };
    // The worker that stored the guide has ended; what it stored is read back here.
    if (read.stored && store) read.programs = (await readCachedEpg(store.playlistId)) ?? [];
    return read;
  } finally {
    source.close();
  }
}

async function fetchGuide(url: string, store?: GuideStore): Promise<ReadGuide> {
  const read = isNativeShell()
    ? { programs: await readGuideInShell(url, UNREACHABLE_MESSAGE), stored: false }
    : await fetchGuideHere(url, store);
  console.log(`[epg] ${read.programs.length} programs cached`);
  return read;
}

export async function downloadGuide(url: string): Promise<Programme[]> {
  return (await fetchGuide(url)).programs;
}

export function isGuideStale(meta: Playlist | null | undefined): boolean {
  if (!meta?.epg_last_fetched_at) return true;
  const fetchedAt = Date.parse(meta.epg_last_fetched_at);
  // A time that cannot be read cannot show the guide is fresh.
  return !(Date.now() - fetchedAt < GUIDE_MAX_AGE_MS);
}

async function downloadAndStore(playlistId: string, url: string): Promise<Programme[]> {
  const { programs, stored } = await fetchGuide(url, { playlistId });
  if (!stored) await writeCachedEpg(playlistId, programs);
  const meta = await readCachedMeta(playlistId);
  if (meta) await writeCachedMeta(playlistId, { ...meta, epg_last_fetched_at: new Date().toISOString() });
  announceCatalogueChange(playlistId, "guide");
  return programs;
}

// A guide can be tens of megabytes: the save flow, the playlist screens and the live page asking
// for the same one at once share one download.
const runningDownloads = new Map<string, Promise<Programme[]>>();

/** The playlist's programmes: the cached ones while fresh, else (or when forced) downloaded anew. */
export async function loadGuide(playlist: Playlist, force = false): Promise<Programme[]> {
  const url = guideUrlOf(playlist);
  if (!url) return [];
  if (!force) {
    const cached = await readCachedEpg(playlist.id);
    if (cached?.length && !isGuideStale(await readCachedMeta(playlist.id))) return cached;
  }
  return singleFlight(runningDownloads, `${playlist.id}\n${url}`, () => downloadAndStore(playlist.id, url));
}
