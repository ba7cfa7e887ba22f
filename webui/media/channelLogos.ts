// Learned channel logos: a logo that loaded for one channel is remembered under keys made from the
// channel's name (call signs, the cleaned name, known networks), so that channels of the same
// network in any playlist show it where their own icon is missing or broken.

const CACHE_KEY = "orvane:channel-logo-cache:v1";

interface LogoCache {
  version: 1;
  logos: Record<string, string>;
}

const QUALITY = new Set(["hd", "fhd", "uhd", "sd", "4k", "hevc", "h265", "h264"]);
const REGION = new Set(["us", "usa", "uk", "ca", "canada", "al", "ny", "la", "latino"]);
const IGNORED_CALL_SIGNS = new Set([
  ...QUALITY,
  ...REGION,
  "abc",
  "cbs",
  "nbc",
  "fox",
  "pbs",
  "espn",
  "cnn",
  "fifa",
  "mlb",
  "nfl",
  "nba",
]);

const NETWORKS: [key: string, aliases: string[]][] = [
  ["abc", ["abc"]],
  ["cbs", ["cbs"]],
  ["nbc", ["nbc"]],
  ["fox", ["fox"]],
  ["pbs", ["pbs"]],
  ["cw", ["cw", "the cw"]],
  ["ion", ["ion"]],
  ["mynetworktv", ["my network tv", "mynetworktv", "my tv"]],
  ["antennatv", ["antenna tv", "antennatv"]],
  ["cartoonnetwork", ["cartoon network", "cartoonnetwork", "cn"]],
  ["comedycentral", ["comedy central", "comedycentral"]],
  ["espn", ["espn"]],
  ["cnn", ["cnn"]],
  ["msnbc", ["msnbc"]],
  ["foxnews", ["fox news", "foxnews"]],
  ["disneychannel", ["disney channel", "disneychannel"]],
  ["nickelodeon", ["nickelodeon", "nick"]],
  ["paramountnetwork", ["paramount network", "paramountnetwork"]],
  ["history", ["history channel"]],
  ["discovery", ["discovery channel"]],
  ["hgtv", ["hgtv"]],
  ["foodnetwork", ["food network", "foodnetwork"]],
  ["tnt", ["tnt"]],
  ["tbs", ["tbs"]],
  ["usa", ["usa network", "usa"]],
  ["bravo", ["bravo"]],
  ["fx", ["fx"]],
  ["fxx", ["fxx"]],
  ["amc", ["amc"]],
];

const token = (text: string): string => text.toLowerCase().replace(/[^a-z0-9]/g, "");

export function cleanChannelName(name: string): string {
  return name
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[|()[\]{}]/g, " ")
    .replace(/&/g, " and ")
    .replace(/[^A-Za-z0-9]+/g, " ")
    .trim();
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function callSigns(name: string): string[] {
  const found: string[] = [];
  for (const match of name.matchAll(/\(([A-Z0-9]{3,6})\)/g)) found.push(match[1]!);
  for (const match of name.matchAll(/(?<![A-Za-z0-9])[A-Z][A-Z0-9]{2,5}(?![A-Za-z0-9])/g)) found.push(match[0]);
  return found.map(token).filter((t) => t && !IGNORED_CALL_SIGNS.has(t));
}

function nameKey(cleaned: string): string | null {
  const words = cleaned
    .split(/\s+/)
    .filter((word) => {
      const t = token(word);
      return t !== "" && !QUALITY.has(t) && !REGION.has(t) && !/^\d+$/.test(t);
    });
  const key = token(words.join(""));
  return key.length >= 3 ? key : null;
}

function networkKeys(cleaned: string): string[] {
  const padded = ` ${cleaned.toLowerCase()} `;
  const paddedToken = token(padded);
  const keys: string[] = [];
  for (const [key, aliases] of NETWORKS) {
    const matches = aliases.some((alias) => {
      const aliasToken = token(alias);
      if (aliasToken.length <= 3) {
        const pattern = alias.trim().split(/\s+/).map(escapeRegExp).join("\\s+");
        return new RegExp(`\\s${pattern}\\s`, "i").test(padded);
      }
      return paddedToken.includes(aliasToken);
    });
    if (matches) keys.push(key);
  }
  return keys;
}

function unique(keys: (string | null)[]): string[] {
  return [...new Set(keys.filter((k): k is string => Boolean(k)))];
}

/** The keys a name's logo is looked up under, and those it is learned under. */
export function channelLogoKeys(name: string): { lookup: string[]; learning: string[] } {
  const signs = callSigns(name);
  const cleaned = cleanChannelName(name);
  const named = nameKey(cleaned);
  const lookup = unique([...signs, named, ...networkKeys(cleaned)]);
  const learning = signs.length > 0 ? unique([...signs, named]) : lookup;
  return { lookup, learning };
}

const mentionsDiscovery = (name: string): boolean => /\bdiscovery\b/i.test(name);

let memory: LogoCache = { version: 1, logos: {} };
let memoryText: string | null | undefined;

function parseCache(text: string | null): LogoCache {
  if (!text) return { version: 1, logos: {} };
  try {
    const parsed = JSON.parse(text) as Partial<LogoCache> | null;
    if (parsed?.version === 1 && parsed.logos && typeof parsed.logos === "object" && !Array.isArray(parsed.logos))
      return { version: 1, logos: parsed.logos as Record<string, string> };
  } catch {
    // An unreadable cache counts as empty.
  }
  return { version: 1, logos: {} };
}

function readCache(): LogoCache {
  let text: string | null;
  try {
    text = localStorage.getItem(CACHE_KEY);
  } catch {
    return memory;
  }
  if (text !== memoryText) {
    memory = parseCache(text);
    memoryText = text;
  }
  return memory;
}

function writeCache(cache: LogoCache): void {
  memory = cache;
  const text = JSON.stringify(cache);
  try {
    localStorage.setItem(CACHE_KEY, text);
    memoryText = text;
  } catch {
    // Without local storage the memory copy serves this page alone.
  }
}

export function learnChannelLogo(name: string | null | undefined, url: string | null | undefined): void {
  const logo = (url ?? "").trim();
  if (!name || !name.trim() || !logo || mentionsDiscovery(name)) return;
  const { learning } = channelLogoKeys(name);
  if (learning.length === 0) return;
  const cache = readCache();
  const logos = { ...cache.logos };
  for (const key of learning) logos[key] = logo;
  writeCache({ version: 1, logos });
}

export function learnedChannelLogo(name: string | null | undefined, ownUrl?: string | null): string | undefined {
  if (!name || mentionsDiscovery(name)) return undefined;
  const own = (ownUrl ?? "").trim();
  const { logos } = readCache();
  for (const key of channelLogoKeys(name).lookup) {
    const logo = logos[key];
    if (typeof logo === "string" && logo && logo !== own) return logo;
  }
  return undefined;
}

export function resolveChannelLogo(name: string | null | undefined, ownUrl?: string | null): string | undefined {
  return learnedChannelLogo(name, ownUrl) ?? ((ownUrl ?? "").trim() || undefined);
}
