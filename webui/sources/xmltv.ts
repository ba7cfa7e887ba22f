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

// Trailing parts may be left out ("2002042017" is 17:00 that day); the zone is an offset or a name.
const TIME_PATTERN =
  /^(\d{4})(?:(\d{2})(?:(\d{2})(?:(\d{2})(?:(\d{2})(?:(\d{2}))?)?)?)?)?(?:\s*(?:([+-])(\d{2})(\d{2})|([A-Za-z]{1,5})))?$/;

/**
 * Zone names with one meaning wherever guides are written, in minutes east of UTC: the universal
 * ones, the names of RFC 5322, British summer time and the European zones. Names used for more
 * than one zone (IST, CST outside that RFC's sense, ...) are left out, so they make a time unreadable.
 */
const ZONE_MINUTES: Readonly<Record<string, number>> = {
  Z: 0, UT: 0, UTC: 0, GMT: 0, WET: 0,
  BST: 60, WEST: 60, CET: 60, CEST: 120, EET: 120, EEST: 180, MSK: 180,
  EST: -300, EDT: -240, CST: -360, CDT: -300, MST: -420, MDT: -360, PST: -480, PDT: -420,
};

function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

const numberOr = (digits: string | undefined, absent: number) => (digits === undefined ? absent : Number(digits));

/** Minutes east of UTC of a zone written as an offset or a known name; none for an unknown name. */
function zoneMinutes(sign: string | undefined, hours: string | undefined, minutes: string | undefined, name: string | undefined): number | undefined {
  if (name !== undefined) return ZONE_MINUTES[name.toUpperCase()];
  if (sign === undefined) return 0;
  const h = Number(hours);
  const m = Number(minutes);
  if (h > 23 || m > 59) return undefined;
  return (sign === "-" ? -1 : 1) * (h * 60 + m);
}

/** An XMLTV time ("20240101120000 +0100", "200006031633", "20010829000500 BST") as seconds since 1970 UTC, or undefined. */
export function parseXmltvTime(text: string): number | undefined {
  const match = TIME_PATTERN.exec(text.trim());
  if (!match) return undefined;
  const year = Number(match[1]);
  const month = numberOr(match[2], 1);
  const day = numberOr(match[3], 1);
  const hour = numberOr(match[4], 0);
  const minute = numberOr(match[5], 0);
  const second = numberOr(match[6], 0);
  if (year < 100 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return undefined;
  if (hour > 23 || minute > 59 || second > 59) return undefined;
  const zone = zoneMinutes(match[7], match[8], match[9], match[10]);
  if (zone === undefined) return undefined;
  return Date.UTC(year, month - 1, day, hour, minute, second) / 1000 - zone * 60;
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

function resolveReferences(text: string): string {
  let next = text
    .replace(/&#(\d+);/g, (written, digits: string) => fromCodePointText(digits, 10, written))
    .replace(/&#[xX]([0-9a-fA-F]+);/g, (written, digits: string) => fromCodePointText(digits, 16, written));
  for (const [reference, character] of NAMED_REFERENCES) next = next.replaceAll(reference, character);
  return next;
}

/**
 * Element text with CDATA and character references resolved. Guides are often escaped more than
 * once by the tools that produce them, so up to three levels of escaping are undone.
 */
export function decodeXmlText(text: string): string {
  let decoded = text.replace(/<!\[CDATA\[([\s\S]*?)\]\]>/g, "$1");
  for (let round = 0; round < 3; round++) {
    const next = resolveReferences(decoded);
    if (next === decoded) break;
    decoded = next;
  }
  return decoded;
}

/** An attribute value as XML means it: its references resolved once ("amp&amp;ch" is "amp&ch"). */
export function decodeXmlAttribute(value: string): string {
  return value.includes("&") ? resolveReferences(value) : value;
}

const attributePatterns = new Map<string, readonly RegExp[]>();

/** The raw value of the attribute with exactly this name in a start tag's attribute text. */
export function readXmlAttribute(attributes: string, name: string): string {
  let patterns = attributePatterns.get(name);
  if (!patterns) {
    patterns = ['"', "'"].map((quote) => new RegExp(`(?:^|\\s)${name}=${quote}([^${quote}]*)${quote}`));
    attributePatterns.set(name, patterns);
  }
  for (const pattern of patterns) {
    const match = pattern.exec(attributes);
    if (match) return match[1] ?? "";
  }
  return "";
}

function readXmlElementText(body: string, name: string): string | undefined {
  const match = new RegExp(`<${name}(?:\\s[^>]*)?>([\\s\\S]*?)</${name}>`, "i").exec(body);
  const text = match?.[1]?.trim();
  return text ? decodeXmlText(text) : undefined;
}

const PROGRAMME_ELEMENT = /<programme(?![\w.:-])([^>]*)>([\s\S]*?)<\/programme>/gi;
const PROGRAMME_START = /<programme(?![\w.:-])/i;
/** Enough of a chunk's end to hold a "<programme" cut short by the chunk boundary. */
const PARTIAL_START_LENGTH = "<programme".length - 1;

/** The times of a programme whose start and stop attributes read so, when it is kept; else none. */
export function keptTimes(startText: string, stopText: string, now: number, end: number): [number, number] | undefined {
  if (!startText) return undefined;
  const start = parseXmltvTime(startText);
  if (start === undefined) return undefined;
  const stop = stopText ? parseXmltvTime(stopText) : start + DEFAULT_PROGRAMME_SECONDS;
  if (stop === undefined || stop <= start || stop <= now || start > end) return undefined;
  return [start, stop];
}

/** The programme of one element, or none when its times are unreadable or outside the window. */
function readProgramme(attributes: string, body: string, now: number, end: number): Programme | undefined {
  const times = keptTimes(
    decodeXmlAttribute(readXmlAttribute(attributes, "start")),
    decodeXmlAttribute(readXmlAttribute(attributes, "stop")),
    now,
    end,
  );
  if (!times) return undefined;
  const [start, stop] = times;

  const programme: Programme = {
    channel_id: decodeXmlAttribute(readXmlAttribute(attributes, "channel")),
    start,
    stop,
    title: readXmlElementText(body, "title") ?? "Unknown",
  };
  const description = readXmlElementText(body, "desc") ?? readXmlElementText(body, "description");
  if (description !== undefined) programme.description = description;
  const iconTag = /<icon(?![\w.:-])([^>]*)>/i.exec(body);
  const icon = iconTag ? decodeXmlAttribute(readXmlAttribute(iconTag[1] ?? "", "src")) : "";
  if (icon) programme.icon = icon;
  return programme;
}

/**
 * Reads the programmes of an XMLTV document handed over in pieces of any size, keeping those that
 * end after `now` and start within the next day, in document order. Only the piece of text after
 * the last whole programme element is held between pieces, so a guide of any size is read in the
 * memory of its kept programmes. Anything unreadable is skipped, never thrown.
 */
export class XmltvProgrammeReader {
  /** Programme elements seen, whatever their times. */
  elements = 0;
  private pending = "";
  private kept: Programme[] = [];
  /** The last moment a kept programme may start. */
  readonly end: number;

  constructor(readonly now: number) {
    this.end = now + GUIDE_WINDOW_SECONDS;
  }

  /** Counts an element whose times were read elsewhere and are outside the window. */
  skipElement(): void {
    this.elements++;
  }

  push(text: string): void {
    const buffer = this.pending + text;
    let readUpTo = 0;
    const found: Programme[] = [];
    PROGRAMME_ELEMENT.lastIndex = 0;
    for (let match = PROGRAMME_ELEMENT.exec(buffer); match; match = PROGRAMME_ELEMENT.exec(buffer)) {
      this.elements++;
      readUpTo = PROGRAMME_ELEMENT.lastIndex;
      const programme = readProgramme(match[1] ?? "", match[2] ?? "", this.now, this.end);
      if (programme) found.push(programme);
    }
    // The texts read are slices of the piece and hold all of it; a copy lets the piece go, or
    // the few programmes kept of each piece would keep the whole document in memory.
    if (found.length > 0) for (const programme of structuredClone(found)) this.kept.push(programme);
    const rest = buffer.slice(readUpTo);
    const open = rest.search(PROGRAMME_START);
    this.pending = open >= 0 ? rest.slice(open) : rest.slice(-PARTIAL_START_LENGTH);
  }

  /** The programmes kept since the last call. */
  take(): Programme[] {
    const kept = this.kept;
    this.kept = [];
    return kept;
  }
}

/** The programmes of a whole XMLTV document (see `XmltvProgrammeReader`). */
export function parseXmltvProgrammes(text: string, now = Math.floor(Date.now() / 1000)): Programme[] {
  const reader = new XmltvProgrammeReader(now);
  reader.push(text);
  return reader.take();
}
