// What every Xtream operation shares: the credential check and the film details record.
import { asText } from "./cachedForms.ts";
import { formatRunTime } from "./formatting.ts";
import type { MovieDetails, ProviderSource } from "./providerAdapter.ts";
import { compact } from "./recordFields.ts";

export interface XtreamCredentials {
  username: string;
  password: string;
}

export function requireXtreamCredentials(source: ProviderSource): XtreamCredentials {
  const { username, password } = source;
  if (!username || !password) throw new Error("Missing Xtream credentials");
  return { username, password };
}

type Fields = Record<string, unknown>;

const asFields = (value: unknown): Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Fields) : {};

/** Skips absent and null values. */
const firstPresent = (...values: unknown[]) => values.find((v) => v !== undefined && v !== null);
/** Skips absent, null, the empty text, 0 and false. */
const firstNonEmpty = (...values: unknown[]) =>
  values.find((v) => v !== undefined && v !== null && v !== "" && v !== 0 && v !== false);

function runTime(e: Fields, info: Fields): string | undefined {
  const duration = firstNonEmpty(e.duration, info.duration);
  if (duration !== undefined) return formatRunTime(duration);
  const seconds = firstPresent(e.duration_secs, info.duration_secs);
  if (seconds === undefined || seconds === 0 || seconds === "") return undefined;
  const minutes = Math.round(Number(seconds) / 60);
  return Number.isFinite(minutes) ? formatRunTime(String(minutes)) : undefined;
}

/** The film details record of a `get_vod_info` answer. */
export function normalizeXtreamMovie(answer: unknown): MovieDetails {
  const e = asFields(answer);
  const info = asFields(e.info);
  const data = asFields(e.movie_data);
  const rating = "rating" in e ? asText(e.rating) : "rating" in info ? asText(info.rating) : undefined;
  return compact<MovieDetails>({
    stream_id: firstPresent(e.stream_id, data.stream_id),
    name: firstPresent(e.name, data.name),
    category_id: firstPresent(e.category_id, data.category_id) ?? "",
    stream_type: firstPresent(e.stream_type, data.stream_type),
    stream_icon: firstPresent(e.stream_icon, info.movie_image, info.cover_big, data.stream_icon),
    cover: firstPresent(e.cover, info.movie_image, info.cover_big),
    plot: firstNonEmpty(e.plot, info.plot),
    cast: firstNonEmpty(e.cast, info.cast),
    director: firstNonEmpty(e.director, info.director),
    genre: firstNonEmpty(e.genre, info.genre),
    releaseDate: firstNonEmpty(e.releaseDate, e.release_date, info.releasedate, info.releaseDate),
    rating,
    rating_5based: firstPresent(e.rating_5based, info.rating_5based),
    episode_run_time: runTime(e, info),
    backdrop_path: firstPresent(e.backdrop_path, info.backdrop_path),
    container_extension: firstPresent(e.container_extension, data.container_extension),
    is_adult: firstPresent(e.is_adult, data.is_adult),
    added: firstPresent(e.added, data.added),
    url: firstPresent(e.direct_source, data.direct_source),
    country: info.country,
    tmdb_id: info.tmdb_id,
    youtube_trailer: info.youtube_trailer,
  });
}
