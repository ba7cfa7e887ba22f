import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { describe, expect, it } from "vitest";
import {
  decodeXmlAttribute,
  decodeXmlText,
  guideUrlOf,
  parseXmltvProgrammes,
  parseXmltvTime,
  xmltvServerBase,
  XmltvProgrammeReader,
} from "./xmltv.ts";

const NOW = 1704110400; // 2024-01-01 12:00:00 UTC
const fixture = readFileSync(resolve(import.meta.dirname, "fixtures/guide-edge-cases.xml"), "utf8");

describe("parseXmltvTime", () => {
  it.each([
    ["20240101120000 +0100", 1704106800],
    ["20240101120000+0100", 1704106800],
    ["20240101120000", 1704110400],
    ["  20240101120000   -0530 ", 1704110400 + 5 * 3600 + 30 * 60],
    ["20240229000000", 1709164800],
    ["20000229000000", 951782400],
    // Trailing parts left out, as the format allows.
    ["202401011230", 1704112200],
    ["2024010112", 1704110400],
    ["20240101", 1704067200],
    ["202402", 1706745600],
    ["2024", 1704067200],
    ["202401011200 +0100", 1704106800],
    // Zone names.
    ["20240101120000 BST", 1704106800],
    ["20240101120000 bst", 1704106800],
    ["20240101120000Z", 1704110400],
    ["20240101120000 UTC", 1704110400],
    ["20240101120000 GMT", 1704110400],
    ["20240101120000 CEST", 1704103200],
    ["20240101120000 EST", 1704128400],
    ["20240101120000 PDT", 1704135600],
  ])("reads %j", (text, seconds) => {
    expect(parseXmltvTime(text)).toBe(seconds);
  });

  it.each([
    "2024010112000",
    "202401011",
    "20240101120000000",
    "20240101120000 XYZ",
    "20240101120000 IST",
    "20240101120000 BST +0100",
    "20240101120000 +01",
    "202413",
    "20230229120000",
    "19000229120000",
    "20240431120000",
    "20240100120000",
    "20241301120000",
    "20240101240000",
    "20240101126000",
    "20240101120060",
    "20240101120000 +2400",
    "20240101120000 +0060",
    "20240101120000 0100",
    "20240101120000 +01:00",
    "00990101000000",
    "",
  ])("refuses %j", (text) => {
    expect(parseXmltvTime(text)).toBeUndefined();
  });
});

describe("decodeXmlText", () => {
  it.each([
    ["<![CDATA[a <b>\n& c]]>", "a <b>\n& c"],
    ["&amp;amp;", "&"],
    ["&amp;lt;", "<"],
    ["&amp;amp;amp;lt;", "<"],
    ["&amp;amp;amp;amp;", "&amp;"],
    ["&#x41;&#X4a;&#65;", "AJA"],
    ["&#1114112; &#x110000;", "&#1114112; &#x110000;"],
    ["&quot;&apos;&gt;", "\"'>"],
    ["plain", "plain"],
  ])("decodes %j", (text, decoded) => {
    expect(decodeXmlText(text)).toBe(decoded);
  });
});

describe("decodeXmlAttribute", () => {
  it.each([
    ["amp&amp;ch", "amp&ch"],
    ["a&amp;amp;b", "a&amp;b"],
    ["&lt;&#x41;&#66;&quot;", "<AB\""],
    ["http://x/a?b=1&amp;c=2", "http://x/a?b=1&c=2"],
    ["plain", "plain"],
  ])("decodes %j once", (value, decoded) => {
    expect(decodeXmlAttribute(value)).toBe(decoded);
  });
});

describe("parseXmltvProgrammes", () => {
  it("keeps the programmes of the next day and reads their texts", () => {
    expect(parseXmltvProgrammes(fixture, NOW)).toEqual([
      {
        channel_id: "news.uk",
        start: 1704108600,
        stop: 1704112200,
        title: "Morning <Briefing> & more",
        description: "Tom & Jerry AA &#1114112;",
        icon: "http://img.example/news.png",
      },
      // Starts from "start", not "pdc-start"; no stop lasts an hour; an empty title is Unknown.
      {
        channel_id: "news.uk",
        start: 1704114000,
        stop: 1704117600,
        title: "Unknown",
        description: "Only a description element",
      },
      { channel_id: "sport.uk", start: NOW + 86_400, stop: NOW + 90_000, title: "Starts at the end of the window" },
      { channel_id: "", start: 1704112200, stop: 1704115800, title: "No channel" },
    ]);
  });

  it("reads upper-case tags and ignores elements that only begin with the name", () => {
    const text =
      `<PROGRAMME start="20240101120000" channel="a"><TITLE>Loud</TITLE></PROGRAMME>` +
      `<programmes start="20240101120000"><title>list</title></programmes>` +
      `<programme start="20240101120000" channel="b"><titles>x</titles><description>d</description></programme>`;
    expect(parseXmltvProgrammes(text, NOW).map((p) => [p.channel_id, p.title, p.description])).toEqual([
      ["a", "Loud", undefined],
      ["b", "Unknown", "d"],
    ]);
  });

  it("answers nothing for text that is not XMLTV", () => {
    expect(parseXmltvProgrammes("<html><body>Not found</body></html>", NOW)).toEqual([]);
  });

  it("matches channels and icons by their decoded attribute values", () => {
    const text =
      `<programme start="20240101130000 BST" channel="amp&amp;ch"><title>A</title>` +
      `<icon src="http://i.example/p?a=1&amp;b=2"/></programme>`;
    expect(parseXmltvProgrammes(text, NOW)).toEqual([
      { channel_id: "amp&ch", start: NOW, stop: NOW + 3600, title: "A", icon: "http://i.example/p?a=1&b=2" },
    ]);
  });
});

describe("the programmes kept of a large guide", () => {
  it("hold only their own texts, not the pieces of the document they were read from", () => {
    setFlagsFromString("--expose-gc");
    const gc = runInNewContext("gc") as () => void;
    const time = (seconds: number) => `${new Date(seconds * 1000).toISOString().replace(/[-:T]/g, "").slice(0, 14)} +0000`;
    // In each piece of 1 MB one programme of the next day among many long past ones.
    const past = `<programme start="${time(NOW - 7200)}" stop="${time(NOW - 3600)}" channel="c"><title>Old</title><desc>${"x".repeat(1_000)}</desc></programme>`;
    const piece = (index: number) =>
      `<programme start="${time(NOW)}" stop="${time(NOW + 60)}" channel="c${index}"><title>Now showing ${index}</title>` +
      `<desc>Described at length ${index}</desc></programme>` + past.repeat(1_000);
    const reader = new XmltvProgrammeReader(NOW);
    gc();
    const before = process.memoryUsage().heapUsed;
    for (let index = 0; index < 64; index++) reader.push(piece(index));
    const kept = reader.take();
    gc();
    expect(kept).toHaveLength(64);
    expect(kept[63]?.description).toBe("Described at length 63");
    // The 64 MB read would stay whole in memory if the kept texts were slices of it.
    expect(process.memoryUsage().heapUsed - before).toBeLessThan(8 * 1024 * 1024);
  });
});

describe("guideUrlOf", () => {
  it.each([
    [{ type: "m3u", epg_url: "  http://guide.example/e.xml  " }, "http://guide.example/e.xml"],
    [
      { type: "xstream", url: "http://tv.example:8080/", username: "a b", password: "p&w/ü", epg_url: "  " },
      "http://tv.example:8080/xmltv.php?username=a%20b&password=p%26w%2F%C3%BC",
    ],
    [{ type: "xstream", url: "tv.example/get.php?x=1", username: "u", password: "p" }, "https://tv.example/xmltv.php?username=u&password=p"],
    [{ type: "xstream", url: "http://tv.example", username: "u" }, undefined],
    [{ type: "jellyfin", url: "http://jf.example", username: "u", password: "p" }, undefined],
  ])("of %j", (playlist, url) => {
    expect(guideUrlOf(playlist)).toBe(url);
  });

  it("keeps only scheme, host and port of the server", () => {
    expect(xmltvServerBase(" https://h.example:1/a/b/// ")).toBe("https://h.example:1");
    expect(xmltvServerBase("HTTP://h.example/x")).toBe("https://HTTP:");
  });
});
