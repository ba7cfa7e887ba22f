// A guide read as its bytes arrive: inflated when gzipped, decoded in the encoding the document
// declares (else the one its answer names), and parsed piece by piece, so that no more than a
// piece of it is ever held. Runs in the guide worker and, where there are no workers, on the page.
import { putGuide } from "./guideRecords.ts";
import { withProviderDb } from "./providerDb.ts";
import { XmltvProgrammeReader, type Programme } from "./xmltv.ts";
import { ProgrammeElementScanner, writesMarkupAsAscii } from "./xmltvBytes.ts";

export const GUIDE_WEB_PAGE_MESSAGE =
  "EPG guide URL returned a web page, not an XMLTV guide. Check the XMLTV link and try again.";
export const GUIDE_EMPTY_MESSAGE = "EPG guide URL returned no programmes. Check the XMLTV link and try again.";
export const GUIDE_INVALID_MESSAGE = "EPG guide URL returned an invalid response. Check the XMLTV link and try again.";

/** Kept programmes are handed on in batches of this size, so no single hand-over is long. */
export const PROGRAMME_BATCH = 5_000;
/** Bytes of the document read before its encoding is decided: room for any XML declaration. */
const HEAD_BYTES = 1_024;

export const isGzip = (bytes: Uint8Array) => bytes[0] === 0x1f && bytes[1] === 0x8b;

function isKnownEncoding(label: string): boolean {
  try {
    new TextDecoder(label);
    return true;
  } catch {
    return false;
  }
}

/**
 * The encoding of a document from its first bytes: a byte-order mark, else the XML declaration's
 * encoding, else the charset of the answer's content type, else UTF-8. The declaration comes before
 * the header because it is written by the program that wrote the bytes.
 */
export function guideEncoding(head: Uint8Array, contentType?: string | null): string {
  if (head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf) return "utf-8";
  if (head[0] === 0xff && head[1] === 0xfe) return "utf-16le";
  if (head[0] === 0xfe && head[1] === 0xff) return "utf-16be";
  const prolog = String.fromCharCode(...head.subarray(0, HEAD_BYTES));
  const declared = /^\s*<\?xml\s[^>]*?encoding\s*=\s*["']([A-Za-z][\w.:-]*)["']/.exec(prolog)?.[1];
  const charset = /;\s*charset\s*=\s*"?([^";\s]+)/i.exec(contentType ?? "")?.[1];
  for (const label of [declared, charset]) if (label && isKnownEncoding(label)) return label.toLowerCase();
  return "utf-8";
}

async function* chunksOf(stream: ReadableStream<Uint8Array>): AsyncGenerator<Uint8Array> {
  const reader = stream.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      if (value.length > 0) yield value;
    }
  } finally {
    reader.releaseLock();
  }
}

/** The document's bytes: the body itself, or what it inflates to when it starts as gzip does. */
async function* documentBytes(body: ReadableStream<Uint8Array>): AsyncGenerator<Uint8Array> {
  const raw = chunksOf(body);
  let first: Uint8Array = new Uint8Array(0);
  for (let next = await raw.next(); ; next = await raw.next()) {
    if (next.done) {
      if (first.length > 0) yield first;
      return;
    }
    first = first.length === 0 ? next.value : concat(first, next.value);
    if (first.length >= 2) break;
  }
  if (!isGzip(first)) {
    yield first;
    yield* raw;
    return;
  }
  const head = first;
  const compressed = new ReadableStream<Uint8Array>(
    {
      start: (controller) => controller.enqueue(head),
      pull: async (controller) => {
        const next = await raw.next();
        if (next.done) controller.close();
        else controller.enqueue(next.value);
      },
    },
    { highWaterMark: 0 },
  );
  try {
    yield* chunksOf(compressed.pipeThrough(new DecompressionStream("gzip") as unknown as TransformStream<Uint8Array, Uint8Array>));
  } catch {
    throw new Error(GUIDE_INVALID_MESSAGE);
  }
}

function concat(a: Uint8Array, b: Uint8Array): Uint8Array {
  const joined = new Uint8Array(a.length + b.length);
  joined.set(a);
  joined.set(b, a.length);
  return joined;
}

const looksLikeWebPage = (text: string) => /^\ufeff?\s*<(?:!doctype\s+html|html)[\s>]/i.test(text);

/**
 * Reads the guide of `body` and hands its kept programmes to `onProgrammes` in document order, in
 * batches. Fails with the program's texts when the answer is a web page, holds no programme at
 * all, or is gzip that does not inflate.
 */
export async function readGuideStream(
  body: ReadableStream<Uint8Array>,
  contentType: string | null | undefined,
  now: number,
  onProgrammes: (batch: Programme[]) => void,
): Promise<void> {
  const reader = new XmltvProgrammeReader(now);
  let read: ((bytes: Uint8Array) => void) | undefined;
  let end = () => {};
  let head: Uint8Array = new Uint8Array(0);
  const handOn = () => {
    const kept = reader.take();
    for (let from = 0; from < kept.length; from += PROGRAMME_BATCH) onProgrammes(kept.slice(from, from + PROGRAMME_BATCH));
  };
  const begin = () => {
    const encoding = guideEncoding(head, contentType);
    if (writesMarkupAsAscii(encoding)) {
      // Only the programmes kept become text.
      const scanner = new ProgrammeElementScanner(encoding, reader);
      read = (bytes) => scanner.push(bytes);
    } else {
      const decoder = new TextDecoder(encoding);
      read = (bytes) => reader.push(decoder.decode(bytes, { stream: true }));
      end = () => reader.push(decoder.decode());
    }
    read(head);
  };
  for await (const bytes of documentBytes(body)) {
    if (read) read(bytes);
    else {
      head = head.length === 0 ? bytes : concat(head, bytes);
      if (head.length >= HEAD_BYTES) begin();
    }
    handOn();
  }
  if (!read) begin();
  end();
  handOn();
  if (reader.elements === 0) {
    const start = new TextDecoder(guideEncoding(head, contentType)).decode(head.subarray(0, HEAD_BYTES));
    throw new Error(looksLikeWebPage(start) ? GUIDE_WEB_PAGE_MESSAGE : GUIDE_EMPTY_MESSAGE);
  }
}

/** Where the worker stores the guide it read: the playlist's record of the catalogue cache. */
export interface GuideStore {
  playlistId: string;
}

/** What the page posts to the guide worker: a start, then one piece of the body per "more". */
export type GuidePageMessage =
  | { kind: "start"; nowSec: number; contentType: string | null; store?: GuideStore }
  | { kind: "bytes"; bytes: Uint8Array }
  | { kind: "end" };

export type GuideWorkerReply =
  | { kind: "more" }
  | { kind: "programmes"; programmes: Programme[] }
  /** `count` programmes were kept; a stored guide is not handed over, the page reads it back. */
  | { kind: "done"; stored: boolean; count: number }
  | { kind: "failed"; error: string };

/**
 * Stores the guide in the cache. Done here, off the page, because
 * storing clones the whole list on the thread that stores it. A failure is logged, as the cache
 * logs its own; the guide is then downloaded again at the next load.
 */
async function storeGuide(store: GuideStore, programs: Programme[]): Promise<boolean> {
  try {
    await withProviderDb((db) => putGuide(db, store.playlistId, programs));
    return true;
  } catch (error) {
    console.error(`[provider-data] Failed to cache EPG for ${store.playlistId}:`, error);
    return false;
  }
}

/**
 * The guide worker's side of one download: it asks the page for each piece of the body only when
 * it has read the one before, so pieces never pile up in the worker.
 */
export function guideReaderSession(post: (reply: GuideWorkerReply) => void): (message: GuidePageMessage) => void {
  let deliver: ((message: GuidePageMessage) => void) | undefined;
  return (message) => {
    if (message.kind !== "start") {
      deliver?.(message);
      return;
    }
    const body = new ReadableStream<Uint8Array>(
      {
        pull: (controller) =>
          new Promise<void>((settle) => {
            deliver = (piece) => {
              deliver = undefined;
              if (piece.kind === "bytes") controller.enqueue(piece.bytes);
              else controller.close();
              settle();
            };
            post({ kind: "more" });
          }),
      },
      { highWaterMark: 0 },
    );
    const store = message.store;
    // Without a store the programmes go to the page as they are read; with one they are kept
    // here until stored, and the page reads them back once this worker has ended, so that the
    // worker's heap (and the garbage of the read in it) is gone before the page holds them. A
    // guide that could not be stored is handed over batch by batch, each let go of as it leaves.
    const kept: Programme[] = [];
    let count = 0;
    const onProgrammes = store
      ? (batch: Programme[]) => void kept.push(...batch)
      : (programmes: Programme[]) => {
          count += programmes.length;
          post({ kind: "programmes", programmes });
        };
    readGuideStream(body, message.contentType, message.nowSec, onProgrammes)
      .then(async () => {
        const stored = store ? await storeGuide(store, kept) : false;
        count += kept.length;
        if (stored) kept.length = 0;
        while (kept.length > 0) post({ kind: "programmes", programmes: kept.splice(0, PROGRAMME_BATCH) });
        post({ kind: "done", stored, count });
      })
      .catch((error: unknown) => post({ kind: "failed", error: (error instanceof Error && error.message) || "Failed to parse XMLTV" }));
  };
}
