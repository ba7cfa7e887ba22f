// A playlist's programme guide: downloaded, parsed off the page, stored in the catalogue cache and
// downloaded again once it is eight hours old.
import { readCachedEpg, readCachedMeta, writeCachedEpg, writeCachedMeta, type Playlist } from "./catalogueCache.ts";
import { fetchText } from "./requestLayer.ts";
import { workersAvailable, requestFromWorker } from "./workerRequest.ts";
import { guideUrlOf, parseXmltvProgrammes, type Programme, type XmltvWorkerReply } from "./xmltv.ts";

const GUIDE_MAX_AGE_MS = 28_800_000;
const UNREACHABLE_MESSAGE = "Cannot reach EPG guide URL. Check the XMLTV link and try again.";

const nowSeconds = () => Math.floor(Date.now() / 1000);

/** Parses in a worker of its own; a worker failure fails the parse, it is not retried here. */
export async function parseXmltvOffThread(text: string): Promise<Programme[]> {
  if (!workersAvailable()) return parseXmltvProgrammes(text, nowSeconds());
  return requestFromWorker<XmltvWorkerReply & { programs?: Programme[] }, Programme[]>(
    () => new Worker(new URL("./xmltv-worker.ts", import.meta.url), { type: "module" }),
    { text, nowSec: nowSeconds() },
    (reply) => reply.programs ?? [],
    "Failed to parse XMLTV",
    "XMLTV worker failed",
  );
}

export async function downloadGuide(url: string): Promise<Programme[]> {
  let text: string;
  try {
    text = await fetchText(url);
  } catch {
    throw new Error(UNREACHABLE_MESSAGE);
  }
  const programs = await parseXmltvOffThread(text);
  console.log(`[epg] ${programs.length} programs cached`);
  return programs;
}

export function isGuideStale(meta: Playlist | null | undefined): boolean {
  if (!meta?.epg_last_fetched_at) return true;
  const fetchedAt = Date.parse(meta.epg_last_fetched_at);
  // A time that cannot be read cannot show the guide is fresh.
  return !(Date.now() - fetchedAt < GUIDE_MAX_AGE_MS);
}

/** The playlist's programmes: the cached ones while fresh, else (or when forced) downloaded anew. */
export async function loadGuide(playlist: Playlist, force = false): Promise<Programme[]> {
  const url = guideUrlOf(playlist);
  if (!url) return [];
  if (!force) {
    const cached = await readCachedEpg(playlist.id);
    if (cached?.length && !isGuideStale(await readCachedMeta(playlist.id))) return cached;
  }
  const programs = await downloadGuide(url);
  await writeCachedEpg(playlist.id, programs);
  const meta = await readCachedMeta(playlist.id);
  if (meta) await writeCachedMeta(playlist.id, { ...meta, epg_last_fetched_at: new Date().toISOString() });
  return programs;
}
