// Trailer and film-database links of the detail views.

const TRAILER_WATCH_PAGE = "https://www.youtube.com/watch";
const TRAILER_SHORT_HOST = "youtu.be";
const TRAILER_HOSTS = new Set(["youtube.com", "m.youtube.com", "music.youtube.com", "youtube-nocookie.com"]);
const FILM_DATABASE_ORIGIN = "https://www.themoviedb.org";

function trailerVideoId(value: string): string | undefined {
  const text = value.trim();
  if (!text) return undefined;
  if (text.length >= 3 && /^[A-Za-z0-9_-]+$/.test(text)) return text;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return undefined;
  }
  const host = url.hostname.replace(/^www\./, "").toLowerCase();
  const segments = url.pathname.split("/").filter(Boolean);
  if (host === TRAILER_SHORT_HOST) return segments[0] || undefined;
  if (!TRAILER_HOSTS.has(host)) return undefined;
  const v = url.searchParams.get("v");
  if (v) return v;
  const marker = segments.findIndex((s) => s === "embed" || s === "shorts" || s === "v");
  return marker >= 0 ? segments[marker + 1] || undefined : undefined;
}

/** The trailer's watch page; a value that names no video on the site is kept as it stands. */
export function trailerUrl(value: string | null | undefined): string {
  const text = (value ?? "").trim();
  if (!text) return "";
  const id = trailerVideoId(text);
  if (id) return `${TRAILER_WATCH_PAGE}?v=${encodeURIComponent(id)}`;
  // A bare text that is neither an id nor a URL (a relative path, a phrase) links nowhere.
  try {
    new URL(text);
    return text;
  } catch {
    return "";
  }
}

export function filmDatabaseUrl(id: string | number | null | undefined): string {
  const text = String(id ?? "").trim();
  return /^\d+$/.test(text) ? `${FILM_DATABASE_ORIGIN}/movie/${encodeURIComponent(text)}` : "";
}
