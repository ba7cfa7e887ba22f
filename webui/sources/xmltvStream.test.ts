import { readFileSync, readdirSync } from "node:fs";
import { resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { readCachedEpg } from "./catalogueCache.ts";
import { parseXmltvProgrammes, type Programme } from "./xmltv.ts";
import {
  GUIDE_EMPTY_MESSAGE,
  GUIDE_INVALID_MESSAGE,
  GUIDE_WEB_PAGE_MESSAGE,
  PROGRAMME_BATCH,
  guideEncoding,
  guideReaderSession,
  readGuideStream,
  type GuideWorkerReply,
} from "./xmltvStream.ts";

const REAL_WORLD = resolve(import.meta.dirname, "../../../shared/testdata/real-world/xmltv");
const NOW = 1704110400; // 2024-01-01 12:00:00 UTC

/** A body that arrives in pieces of `size` bytes, as a network answer does. */
function bodyOf(bytes: Uint8Array, size = 7): ReadableStream<Uint8Array> {
  let offset = 0;
  return new ReadableStream({
    pull(controller) {
      if (offset >= bytes.length) return controller.close();
      controller.enqueue(bytes.slice(offset, offset + size));
      offset += size;
    },
  });
}

async function read(bytes: Uint8Array, now = NOW, contentType: string | null = null, size = 7) {
  const batches: Programme[][] = [];
  await readGuideStream(bodyOf(bytes, size), contentType, now, (batch) => batches.push(batch));
  return batches;
}

const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const utf8 = (text: string) => new TextEncoder().encode(text);

// What each sample holds, read by hand with its own "now" (its earliest start): programme
// elements, and those with readable times that end after now and start within the next day.
const SAMPLES: [string, number, number, number][] = [
    ["amp.xml", 999039900, 2, 1],
    ["attrs.xml", 999039900, 1, 1],
    ["clump.xml", 1019323500, 2, 2],
    ["clump_extract.xml", 1033718400, 2, 2],
    ["clump_extract_1.xml", 978393598, 3, 3],
    ["dups.xml", 1009539060, 7, 5],
    ["intervals.xml", 1045400400, 6, 5],
    ["length.xml", 1014505200, 1, 1],
    ["overlap.xml", 946684800, 14, 1],
    ["simple.xml", 999039900, 2, 2],
    ["sort.xml", 1008648300, 4, 2],
    ["sort1.xml", 946684800, 6, 6],
    ["sort2.xml", 915148800, 3, 3],
    ["test.xml", 960049980, 1, 1],
    ["test_empty.xml", 1019308200, 1, 1],
    ["test_livre.xml", 1008093600, 1, 1],
    ["test_remove_some_overlapping.xml", 1067065200, 12, 12],
    ["test_sort_by_channel.xml", 1045353600, 3, 2],
    ["whitespace.xml", 999039900, 5, 5],
    ["x-whatever.xml", 999039900, 2, 2],
];

describe("guideEncoding", () => {
  it.each([
    ['<?xml version="1.0" encoding="ISO-8859-1"?><tv/>', null, "iso-8859-1"],
    ["<?xml version='1.0' encoding='windows-1252' ?>", "text/xml; charset=utf-8", "windows-1252"],
    ['<?xml version="1.0"?><tv/>', 'text/xml; charset="ISO-8859-15"', "iso-8859-15"],
    ['<?xml version="1.0" encoding="no-such-thing"?>', "text/xml; charset=latin1", "latin1"],
    ["<tv/>", null, "utf-8"],
    ["<tv/>", "application/xml", "utf-8"],
    ["\u00ef\u00bb\u00bf<?xml version='1.0' encoding='ISO-8859-1'?>", null, "utf-8"],
  ])("of %j with %j is %s", (head, contentType, encoding) => {
    expect(guideEncoding(latin1(head), contentType)).toBe(encoding);
  });
});

describe("guideReaderSession", () => {
  it("asks for a piece at a time and stores the guide off the page, for the page to read back", async () => {
    const text = `<tv>${Array.from({ length: PROGRAMME_BATCH + 1 }, (_, i) => `<programme start="20240101120000" channel="c${i}"><title>T</title></programme>`).join("")}</tv>`;
    const pieces = [...new TextEncoder().encode(text)].reduce<number[][]>((all, byte, i) => {
      if (i % 50_000 === 0) all.push([]);
      all.at(-1)!.push(byte);
      return all;
    }, []);
    const replies: GuideWorkerReply[] = [];
    const finished = new Promise<void>((resolve) => {
      const receive = guideReaderSession((reply) => {
        replies.push(reply);
        if (reply.kind === "more") {
          const piece = pieces.shift();
          receive(piece ? { kind: "bytes", bytes: Uint8Array.from(piece) } : { kind: "end" });
        } else if (reply.kind === "done" || reply.kind === "failed") resolve();
      });
      receive({ kind: "start", nowSec: NOW, contentType: null, store: { playlistId: "p" } });
    });
    await finished;
    // Nothing is handed over: the page holds the guide only once the worker holds none of it.
    expect(new Set(replies.map((reply) => reply.kind))).toEqual(new Set(["more", "done"]));
    expect(replies.at(-1)).toEqual({ kind: "done", stored: true, count: PROGRAMME_BATCH + 1 });
    const stored = await readCachedEpg("p");
    expect(stored).toHaveLength(PROGRAMME_BATCH + 1);
    expect(stored?.[PROGRAMME_BATCH]).toMatchObject({ channel_id: `c${PROGRAMME_BATCH}`, title: "T" });
  });
});

describe("readGuideStream", () => {
  const guide = (count: number) =>
    `<?xml version="1.0" encoding="ISO-8859-1"?><tv>` +
    Array.from({ length: count }, (_, i) => `<programme start="20240101120000" channel="c${i}"><title>\u00a3${i}</title></programme>`).join("\n") +
    "</tv>";

  it("reads a gzipped ISO-8859-1 guide in pieces and hands it on in batches", async () => {
    const text = guide(PROGRAMME_BATCH + 3);
    for (const bytes of [latin1(text), new Uint8Array(gzipSync(latin1(text)))]) {
      const batches = await read(bytes, NOW, null, 4096);
      expect(batches.every((batch) => batch.length <= PROGRAMME_BATCH)).toBe(true);
      const programmes = batches.flat();
      expect(programmes).toHaveLength(PROGRAMME_BATCH + 3);
      expect(programmes[7]).toEqual({ channel_id: "c7", start: NOW, stop: NOW + 3600, title: "\u00a37" });
      expect(programmes.map((p) => p.title).join("")).not.toContain("\ufffd");
    }
  });

  it("reads what a one-piece parse reads, wherever the pieces are cut", async () => {
    const text = readFileSync(resolve(import.meta.dirname, "fixtures/guide-edge-cases.xml"), "utf8");
    const whole = (await read(utf8(text), NOW, null, 1 << 20)).flat();
    expect(whole).toHaveLength(4);
    for (const size of [1, 2, 9, 64]) expect((await read(utf8(text), NOW, null, size)).flat()).toEqual(whole);
  });

  // Programmes of the day, those long past, and tags the reader must read as text to be sure of them.
  const tagForms = (time: (offset: number) => string) => [
    `<programme start="${time(0)}" stop="${time(60)}" channel="a"><title>Now</title></programme>`,
    `<programme start="${time(-7200)}" stop="${time(-3600)}" channel="a"><title>Past</title></programme>`,
    `<PROGRAMME start="${time(0)}" stop="${time(60)}" channel="b"><TITLE>Upper</TITLE></PROGRAMME>`,
    `<programme start='${time(0)}' stop='${time(60)}' channel="c"><title>Single quotes</title></programme>`,
    `<programme\tstart="${time(0)}"\fstop="${time(60)}" channel="d"><title>Other spaces</title></programme>`,
    `<programme start="${time(0)}" channel="e"><title>No stop</title></programme>`,
    `<programme start="${time(0).replace("0", "&#48;")}" stop="${time(60)}" channel="f"><title>Entity</title></programme>`,
    `<programmes start="${time(0)}" stop="${time(60)}"><title>Other element</title></programmes>`,
    `<programme pdc-start="${time(-7200)}" start="${time(0)}" stop="${time(60)}" channel="g"><title>PDC</title></programme>`,
    `<programme start="${time(0)}" stop="${time(60)}" channel="h"><title>£ and ü</title><desc>Cut &amp; kept</desc></programme>`,
    `<programme start="\u00a0${time(0)}" stop="${time(60)}" channel="i"><title>No-break space</title></programme>`,
  ];
  it.each([
    ["UTF-8", utf8, "UTF-8"],
    ["ISO-8859-1", latin1, "ISO-8859-1"],
  ])("reads in %s bytes what the text reader reads of every tag form, in pieces of any size", async (_, encode, label) => {
    const time = (offset: number) => `${new Date((NOW + offset) * 1000).toISOString().replace(/[-:T]/g, "").slice(0, 14)} +0000`;
    const text = `<?xml version="1.0" encoding="${label}"?>\n<tv>\n${tagForms(time).join("\n")}\n</tv>\n`;
    const expected = parseXmltvProgrammes(text, NOW);
    expect(expected.map((programme) => programme.title)).toEqual([
      "Now", "Upper", "Single quotes", "Other spaces", "No stop", "Entity", "PDC", "£ and ü", "No-break space",
    ]);
    for (const size of [1, 5, 11, 1 << 20]) expect((await read(encode(text), NOW, null, size)).flat()).toEqual(expected);
  });

  it.each(["utf-16le", "unicode", "csunicode", "ucs-2"])("reads UTF-16 without a byte-order mark when the answer's charset is %s", async (charset) => {
    const text = `<tv><programme start="20240101120000" channel="c"><title>\u00a3 UTF-16</title></programme></tv>`;
    const bytes = new Uint8Array([...text].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8]));
    const programmes = (await read(bytes, NOW, `text/xml; charset=${charset}`)).flat();
    expect(programmes.map((programme) => programme.title)).toEqual(["\u00a3 UTF-16"]);
  });

  it.each([
    ["a web page", utf8("<!DOCTYPE html>\n<html><body>Sign in</body></html>"), GUIDE_WEB_PAGE_MESSAGE],
    ["a gzipped web page", new Uint8Array(gzipSync("<html><head></head></html>")), GUIDE_WEB_PAGE_MESSAGE],
    ["an error object", utf8('{"error":"Too many connections"}'), GUIDE_EMPTY_MESSAGE],
    ["a guide without programmes", utf8('<?xml version="1.0"?><tv></tv>'), GUIDE_EMPTY_MESSAGE],
    ["an empty body", new Uint8Array(0), GUIDE_EMPTY_MESSAGE],
    ["broken gzip", Uint8Array.of(0x1f, 0x8b, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8), GUIDE_INVALID_MESSAGE],
  ])("fails for %s", async (_name, bytes, message) => {
    await expect(read(bytes)).rejects.toThrow(message);
  });

  it.each(SAMPLES)("keeps what the sample %s holds", async (file, now, elements, kept) => {
    const bytes = new Uint8Array(readFileSync(resolve(REAL_WORLD, file)));
    const document = new DOMParser().parseFromString(new TextDecoder(guideEncoding(bytes)).decode(bytes), "application/xml");
    const channels = new Set([...document.querySelectorAll("programme")].map((p) => p.getAttribute("channel")));
    expect(document.querySelectorAll("programme")).toHaveLength(elements);
    const programmes = (await read(bytes, now, null, 100)).flat();
    expect(programmes).toHaveLength(kept);
    for (const programme of programmes) {
      expect(channels).toContain(programme.channel_id);
      expect(programme.title).not.toContain("\ufffd");
    }
  });

  it("reads the pound sign of the ISO-8859-1 sample, and refuses the sample without programmes", async () => {
    const livre = new Uint8Array(readFileSync(resolve(REAL_WORLD, "test_livre.xml")));
    expect((await read(livre, 1008093600)).flat().map((p) => p.title)).toEqual(["\u00a3"]);
    await expect(read(new Uint8Array(readFileSync(resolve(REAL_WORLD, "empty.xml"))))).rejects.toThrow(GUIDE_EMPTY_MESSAGE);
  });

  it("has a row for every sample", () => {
    const samples = readdirSync(REAL_WORLD).filter((name) => name.endsWith(".xml"));
    expect([...SAMPLES.map(([file]) => file), "empty.xml"].sort()).toEqual(samples.sort());
  });
});
