// Reading an M3U playlist into channels and groups, in one pass. Channel identifiers hash what the
// entry is, not where it stands, so they survive a reordered file.
import { FNV1A_OFFSET_BASIS, fnv1a64, fnv1aUpdate } from "./fnv1a.ts";

export interface M3uEntry {
  stream_id: string;
  name: string;
  url: string;
  category_name: string;
  stream_icon?: string;
  epg_channel_id?: string;
}

export interface M3uParseResult {
  entries: M3uEntry[];
  categories: { category_name: string; count: number }[];
}

interface ExtinfLine {
  attributes: Map<string, string>;
  name: string;
}

const ATTRIBUTE = /([A-Za-z0-9_-]+)=(?:"([^"]*)"|'([^']*)')/g;

/**
 * The attributes and the name of an `#EXTINF` line. The name starts after the first comma that
 * does not stand inside a quoted attribute value, so commas in a name or in a `tvg-name` survive.
 * Attribute names are read in lower case: some panels write them in capitals.
 */
function readExtinf(line: string): ExtinfLine {
  let comma = -1;
  for (let i = 0; i < line.length; i++) {
    const char = line[i];
    if (char === ",") {
      comma = i;
      break;
    }
    const quote = line[i + 1];
    if (char === "=" && (quote === '"' || quote === "'")) {
      const close = line.indexOf(quote, i + 2);
      // An unclosed quote opens no value: the rest of the line is read as it stands.
      if (close !== -1) i = close;
    }
  }
  const head = comma === -1 ? line : line.slice(0, comma);
  const attributes = new Map<string, string>();
  for (const match of head.matchAll(ATTRIBUTE)) {
    const name = match[1]!.toLowerCase();
    if (!attributes.has(name)) attributes.set(name, match[2] ?? match[3] ?? "");
  }
  return { attributes, name: comma === -1 ? "Unknown" : line.slice(comma + 1).trim() };
}

function resolveEntryUrl(url: string, baseUrl: string | undefined): string {
  if (!baseUrl) return url;
  try {
    return new URL(url, baseUrl).href;
  } catch {
    return url;
  }
}

/**
 * The stream address of the entry opened at `lines[at]`, or undefined when another entry comes
 * first. Players take request options after a `|` (`...|User-Agent=...`); no server knows the
 * address with them, so it ends there.
 */
function entryAddress(lines: string[], at: number): string | undefined {
  for (let i = at + 1; i < lines.length; i++) {
    const line = (lines[i] ?? "").trim();
    if (line.startsWith("#EXTINF")) return undefined;
    if (line === "" || line.startsWith("#")) continue;
    const pipe = line.indexOf("|");
    return pipe === -1 ? line : line.slice(0, pipe).trim();
  }
  return undefined;
}

interface ParsedEntry {
  entry: M3uEntry;
  fields: [string, string, string, string];
  hash: number;
}

/**
 * Gives each entry "m3u-" and its 32-bit hash in base 36. Different entries whose hashes meet
 * would lose one of them in the cache, so each of them takes a suffix from a 64-bit hash of its
 * fields instead; entries that are the same in every field keep sharing one id.
 */
function assignIds(parsed: ParsedEntry[]): void {
  const fieldsByHash = new Map<number, Set<string>>();
  for (const { fields, hash } of parsed) {
    const seen = fieldsByHash.get(hash) ?? new Set<string>();
    seen.add(fields.join("\u0000"));
    fieldsByHash.set(hash, seen);
  }
  for (const { entry, fields, hash } of parsed) {
    const base = `m3u-${hash.toString(36)}`;
    entry.stream_id = fieldsByHash.get(hash)!.size > 1 ? `${base}-${fnv1a64(fields).toString(36)}` : base;
  }
}

export function parseM3u(text: string, baseUrl?: string): M3uParseResult {
  const lines = text.split("\n").map((line) => line.replace(/\r$/, ""));
  const parsed: ParsedEntry[] = [];
  const counts = new Map<string, number>();
  lines.forEach((raw, at) => {
    const line = raw.trim();
    if (!line.startsWith("#EXTINF")) return;
    const address = entryAddress(lines, at);
    if (!address) return;
    const url = resolveEntryUrl(address, baseUrl);
    const { attributes, name } = readExtinf(line);
    const group = attributes.get("group-title") || "Uncategorized";
    const logo = attributes.get("tvg-logo");
    const guideId = attributes.get("tvg-id") ?? "";
    const fields: ParsedEntry["fields"] = [url, guideId, name, group];
    const hash = fields.reduce(fnv1aUpdate, FNV1A_OFFSET_BASIS);
    const entry: M3uEntry = { stream_id: "", name, url, category_name: group };
    if (logo) entry.stream_icon = logo;
    if (guideId) entry.epg_channel_id = guideId;
    parsed.push({ entry, fields, hash });
    counts.set(group, (counts.get(group) ?? 0) + 1);
  });
  assignIds(parsed);
  const categories = [...counts].map(([category_name, count]) => ({ category_name, count }));
  categories.sort((a, b) => a.category_name.localeCompare(b.category_name));
  return { entries: parsed.map(({ entry }) => entry), categories };
}
