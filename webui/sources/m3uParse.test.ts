import { readdirSync, readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { FNV1A_OFFSET_BASIS, fnv1aUpdate } from "./fnv1a.ts";
import { parseM3u, type M3uEntry } from "./m3uParse.ts";
import { edgeCasePlaylist as playlist } from "./fixtures/edgeCasePlaylist.ts";

const idOf = (url: string, guideId: string, name: string, group: string) =>
  `m3u-${[url, guideId, name, group].reduce(fnv1aUpdate, FNV1A_OFFSET_BASIS).toString(36)}`;

describe("parseM3u", () => {
  it("reads entries with their attributes, resolved URLs and stable ids, and groups them by name", () => {
    const base = "http://media.test/lists/tv.m3u";
    const { entries, categories } = parseM3u(playlist, base);
    const hash = [base.replace("tv.m3u", "stream/1.ts"), "news.one", "City News", "News"].reduce(fnv1aUpdate, FNV1A_OFFSET_BASIS);
    expect(entries[0]).toEqual({
      stream_id: `m3u-${hash.toString(36)}`,
      name: "City News",
      url: "http://media.test/lists/stream/1.ts",
      category_name: "News",
      stream_icon: "logo.png",
      epg_channel_id: "news.one",
    });
    // "Sports, Live" met another #EXTINF before any URL and is dropped; a lone "\r" does not split.
    expect(entries.map((e) => [e.name, e.category_name])).toEqual([
      ["City News", "News"],
      ["Unknown", "Kids"],
      ["Plain\rstill one line", "Uncategorized"],
      ["Dup", "Alpha"],
      ["Dup", "Alpha"],
    ]);
    expect(entries[1]).toMatchObject({ epg_channel_id: "a", url: "http://cdn.test/kids.m3u8" });
    expect(entries[2]).not.toHaveProperty("stream_icon");
    expect(entries[2]).not.toHaveProperty("epg_channel_id");
    expect(entries[3]?.stream_id).toBe(entries[4]?.stream_id);
    expect(categories).toEqual([
      { category_name: "Alpha", count: 2 },
      { category_name: "Kids", count: 1 },
      { category_name: "News", count: 1 },
      { category_name: "Uncategorized", count: 1 },
    ]);
  });

  it("keeps identifiers when the file is reordered, and an entry URL as written without a base", () => {
    const one = "#EXTINF:-1,One\nhttp://a.test/1\n";
    const two = "#EXTINF:-1,Two\nhttp://a.test/2\n";
    const ids = (text: string) => parseM3u(text).entries.map((e) => e.stream_id).sort();
    expect(ids(one + two)).toEqual(ids(two + one));
    expect(parseM3u("#EXTINF:-1,Rel\nstream/1.ts").entries[0]?.url).toBe("stream/1.ts");
  });

  it.each<[string, string, Partial<M3uEntry>]>([
    ["a comma in the name", "#EXTINF:-1,Sports, Live", { name: "Sports, Live" }],
    [
      "commas in a quoted attribute and in the name",
      `#EXTINF:-1 tvg-name="Кино '90-х', хиты" group-title="Кино",Кино '90-х', хиты`,
      { name: "Кино '90-х', хиты", category_name: "Кино" },
    ],
    ["a comma in a single-quoted attribute", "#EXTINF:-1 group-title='News, Local',Town TV", { name: "Town TV", category_name: "News, Local" }],
    [
      "upper-case attribute names",
      '#EXTINF:-1 TVG-ID="one.uk" TVG-LOGO="l.png" GROUP-TITLE="Films",One',
      { name: "One", epg_channel_id: "one.uk", stream_icon: "l.png", category_name: "Films" },
    ],
    ["mixed-case attribute names", '#EXTINF:-1 Tvg-Id="two.uk" Group-Title="Kids",Two', { epg_channel_id: "two.uk", category_name: "Kids" }],
    ["an attribute name that only ends like one read", '#EXTINF:-1 xtvg-id="no" tvg-id="yes",Three', { epg_channel_id: "yes" }],
    ["attribute-like text in the name", '#EXTINF:-1,Four group-title="X"', { name: 'Four group-title="X"', category_name: "Uncategorized" }],
    ["an unclosed quote", '#EXTINF:-1 tvg-id="five,Five', { name: "Five" }],
  ])("reads %s", (_form, line, expected) => {
    const [entry] = parseM3u(`${line}\nhttp://cdn.test/1.ts\n`).entries;
    expect(entry).toMatchObject(expected);
  });

  it.each([
    ["pipe options", "http://cdn.test/7.ts|User-Agent=Mozilla/5.0&Referer=http://site.test/", "http://cdn.test/7.ts"],
    ["a space before the pipe", "http://cdn.test/8.ts |referer=x", "http://cdn.test/8.ts"],
    ["a relative address with options", "live/9.ts|User-Agent=VLC", "http://media.test/lists/live/9.ts"],
    ["no options", "http://cdn.test/10.ts?token=a", "http://cdn.test/10.ts?token=a"],
  ])("ends a stream address with %s at the pipe", (_form, address, url) => {
    const [entry] = parseM3u(`#EXTINF:-1,Channel\n${address}\n`, "http://media.test/lists/tv.m3u").entries;
    expect(entry?.url).toBe(url);
    expect(entry?.stream_id).toBe(idOf(url, "", "Channel", "Uncategorized"));
  });

  it("drops an entry whose address is only options", () => {
    expect(parseM3u("#EXTINF:-1,Channel\n|User-Agent=VLC\n").entries).toEqual([]);
  });

  it("keeps the hash id of every unique entry and gives entries whose hashes meet ids of their own", () => {
    // These two names hash alike with the same address and group.
    const meeting = ["News 1ujkt7b", "News pm168p"];
    const text = [...meeting, "Other", meeting[0]].map((name) => `#EXTINF:-1,${name}\nhttp://cdn.test/live.ts\n`).join("");
    const ids = parseM3u(text).entries.map((entry) => entry.stream_id);
    const shared = idOf("http://cdn.test/live.ts", "", meeting[0]!, "Uncategorized");
    expect(idOf("http://cdn.test/live.ts", "", meeting[1]!, "Uncategorized")).toBe(shared);
    expect(ids[2]).toBe(idOf("http://cdn.test/live.ts", "", "Other", "Uncategorized"));
    expect(ids[0]).toMatch(new RegExp(`^${shared}-[0-9a-z]+$`));
    expect(ids[1]).toMatch(new RegExp(`^${shared}-[0-9a-z]+$`));
    expect(ids[0]).not.toBe(ids[1]);
    // The same entry twice shares its id; and the ids stay through a reordered file.
    expect(ids[3]).toBe(ids[0]);
    const reordered = parseM3u(text.split(/(?=#EXTINF)/).reverse().join("")).entries.map((entry) => entry.stream_id);
    expect(reordered).toEqual([...ids].reverse());
  });
});

const REAL_WORLD = resolve(import.meta.dirname, "../../../shared/testdata/real-world/m3u");

describe("parseM3u over real-world playlists", () => {
  const files = readdirSync(REAL_WORLD).filter((name) => name.endsWith(".m3u"));

  it("has samples to read", () => {
    expect(files.length).toBeGreaterThan(0);
  });

  it.each(files)("%s: every entry with an address, named after the line's last field, with unique ids", (file) => {
    const text = readFileSync(resolve(REAL_WORLD, file), "utf8");
    const { entries } = parseM3u(text, "http://lists.test/list.m3u");
    const lines = text.split(/\r?\n/).map((line) => line.trim());
    const extinf = lines.flatMap((line, at) => (line.startsWith("#EXTINF") ? [{ line, at }] : []));
    const withAddress = extinf.filter(({ at }) => {
      const next = lines.slice(at + 1).find((line) => line !== "" && !line.startsWith("#EXTVLCOPT"));
      return next !== undefined && !next.startsWith("#");
    });
    expect(entries).toHaveLength(withAddress.length);
    entries.forEach((entry, i) => {
      const { line } = withAddress[i]!;
      // The name is the line's tail after a comma, and nothing of an attribute value leaks into it.
      expect(line.endsWith(`,${entry.name}`)).toBe(true);
      expect(entry.name).not.toMatch(/="/);
      expect(entry.name.length).toBeGreaterThan(0);
      const guideId = /tvg-id="([^"]*)"/i.exec(line)?.[1] ?? "";
      expect(entry.epg_channel_id ?? "").toBe(guideId);
      expect(entry.url).not.toContain("|");
      expect(entry.stream_id).toBe(idOf(entry.url, guideId, entry.name, entry.category_name));
    });
    const distinct = new Map(entries.map((entry) => [entry.stream_id, JSON.stringify([entry.url, entry.name, entry.category_name])]));
    expect(new Set(entries.map((entry) => JSON.stringify([entry.url, entry.name, entry.category_name]))).size).toBe(distinct.size);
  });
});
