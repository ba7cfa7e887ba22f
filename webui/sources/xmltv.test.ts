import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import {
  answerXmltvRequest,
  decodeXmlText,
  guideUrlOf,
  parseXmltvProgrammes,
  parseXmltvTime,
  xmltvServerBase,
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
  ])("reads %j", (text, seconds) => {
    expect(parseXmltvTime(text)).toBe(seconds);
  });

  it.each([
    "202401011200",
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
    expect(answerXmltvRequest({ text: "{}", nowSec: NOW })).toEqual({ ok: true, programs: [] });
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
