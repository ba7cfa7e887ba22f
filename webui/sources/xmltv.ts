// The XMLTV reader of the programme guide. It runs in the guide worker and, where the platform has
// no workers, on the page; so it is plain string work with no DOM and no imports.

/** One guide entry; times are whole seconds since 1970 UTC. */
export interface Programme {
  channel_id: string;
  start: number;
  stop: number;
  title: string;
  description?: string;
  icon?: string;
}

/** The guide keeps what ends after the moment of parsing and starts within the next day. */
const GUIDE_WINDOW_SECONDS = 86_400;
/** A programme without a stop time is taken to last an hour. */
const DEFAULT_PROGRAMME_SECONDS = 3_600;

/** Scheme, host and port of a server address; a text without "://" stays as it is. */
export function xmltvServerBase(server: string): string {
  let base = server.trim().replace(/\/+$/, "");
  if (!base.startsWith("http:") && !base.startsWith("https:")) base = `https://${base}`;
  const schemeEnd = base.indexOf("://");
  if (schemeEnd < 0) return base;
  const pathStart = base.indexOf("/", schemeEnd + 3);
  return pathStart < 0 ? base : base.slice(0, pathStart);
}

/** The fields of a playlist that decide its guide address. */
export interface GuideSource {
  type?: string;
  url?: string;
  username?: string | null;
  password?: string | null;
  epg_url?: string | null;
}

/** The playlist's guide URL: its own guide address, else an Xtream server's XMLTV export. */
export function guideUrlOf(playlist: GuideSource): string | undefined {
  const own = playlist.epg_url?.trim();
  if (own) return own;
  if (playlist.type === "xstream" && playlist.username && playlist.password) {
    return (
      `${xmltvServerBase(playlist.url ?? "")}/xmltv.php?username=${encodeURIComponent(playlist.username)}` +
      `&password=${encodeURIComponent(playlist.password)}`
    );
  }
  return undefined;
}

const TIME_PATTERN = /^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(?:\s*([+-])(\d{2})(\d{2}))?$/;

function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** An XMLTV time ("20240101120000 +0100") as seconds since 1970 UTC, or undefined. */
export function parseXmltvTime(text: string): number | undefined {
  const match = TIME_PATTERN.exec(text.trim());
  if (!match) return undefined;
  const [year, month, day, hour, minute, second] = match.slice(1, 7).map(Number) as [
    number, number, number, number, number, number,
  ];
  const zoneHours = match[8] === undefined ? 0 : Number(match[8]);
  const zoneMinutes = match[9] === undefined ? 0 : Number(match[9]);
  if (year < 100 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return undefined;
  if (hour > 23 || minute > 59 || second > 59 || zoneHours > 23 || zoneMinutes > 59) return undefined;
  const sign = match[7] === "-" ? -1 : 1;
  const local = Date.UTC(year, month - 1, day, hour, minute, second) / 1000;
  return local - sign * (zoneHours * 3600 + zoneMinutes * 60);
}

const NAMED_REFERENCES: readonly [string, string][] = [
  ["&amp;", "&"],
  ["&lt;", "<"],
  ["&gt;", ">"],
  ["&quot;", '"'],
  ["&apos;", "'"],
];

function fromCodePointText(digits: string, radix: number, written: string): string {
  const codePoint = parseInt(digits, radix);
  return codePoint <= 0x10ffff ? String.fromCodePoint(codePoint) : written;
}

/**
 * Element text with CDATA and character references resolved. Guides are often escaped more than
 * once by the tools that produce them, so up to three levels of escaping are undone.
 */
export function decodeXmlText(text: string): string {
  let decoded = text.replace(/<!\[CDATA\[([\s\S]*?)\]\]>/g, "$1");
  for (let round = 0; round < 3; round++) {
    let next = decoded
      .replace(/&#(\d+);/g, (written, digits: string) => fromCodePointText(digits, 10, written))
      .replace(/&#[xX]([0-9a-fA-F]+);/g, (written, digits: string) => fromCodePointText(digits, 16, written));
    for (const [reference, character] of NAMED_REFERENCES) next = next.replaceAll(reference, character);
    if (next === decoded) break;
    decoded = next;
  }
  return decoded;
}

/** The raw value of the attribute with exactly this name in a start tag's attribute text. */
export function readXmlAttribute(attributes: string, name: string): string {
  for (const quote of ['"', "'"]) {
    const match = new RegExp(`(?:^|\\s)${name}=${quote}([^${quote}]*)${quote}`).exec(attributes);
    if (match) return match[1] ?? "";
  }
  return "";
}

function readXmlElementText(body: string, name: string): string | undefined {
  const match = new RegExp(`<${name}(?:\\s[^>]*)?>([\\s\\S]*?)</${name}>`, "i").exec(body);
  const text = match?.[1]?.trim();
  return text ? decodeXmlText(text) : undefined;
}

/**
 * The programmes of an XMLTV document that end after `now` and start within the next day, in
 * document order. Only programme elements are read; anything unreadable is skipped, never thrown.
 */
export function parseXmltvProgrammes(text: string, now = Math.floor(Date.now() / 1000)): Programme[] {
  const end = now + GUIDE_WINDOW_SECONDS;
  const programmes: Programme[] = [];
  for (const match of text.matchAll(/<programme(?![\w.:-])([^>]*)>([\s\S]*?)<\/programme>/gi)) {
    const attributes = match[1] ?? "";
    const body = match[2] ?? "";
    const startText = readXmlAttribute(attributes, "start");
    if (!startText) continue;
    const start = parseXmltvTime(startText);
    if (start === undefined) continue;
    const stopText = readXmlAttribute(attributes, "stop");
    const stop = stopText ? parseXmltvTime(stopText) : start + DEFAULT_PROGRAMME_SECONDS;
    if (stop === undefined || stop <= start || stop <= now || start > end) continue;

    const programme: Programme = {
      channel_id: readXmlAttribute(attributes, "channel"),
      start,
      stop,
      title: readXmlElementText(body, "title") ?? "Unknown",
    };
    const description = readXmlElementText(body, "desc") ?? readXmlElementText(body, "description");
    if (description !== undefined) programme.description = description;
    const iconTag = /<icon(?![\w.:-])([^>]*)>/i.exec(body);
    const icon = iconTag ? readXmlAttribute(iconTag[1] ?? "", "src") : "";
    if (icon) programme.icon = icon;
    programmes.push(programme);
  }
  return programmes;
}

/** What the page posts to the guide worker. */
export interface XmltvWorkerRequest {
  text: string;
  nowSec: number;
}

export type XmltvWorkerReply = { ok: true; programs: Programme[] } | { ok: false; error: string };

/** The guide worker's answer to one document. */
export function answerXmltvRequest(request: XmltvWorkerRequest): XmltvWorkerReply {
  try {
    return { ok: true, programs: parseXmltvProgrammes(request.text, request.nowSec) };
  } catch (error) {
    return { ok: false, error: (error instanceof Error && error.message) || "Failed to parse XMLTV" };
  }
}
