import type { CatalogueItem } from "../sources/providerDb.ts";
import type { LibraryItem } from "./libraryRules.ts";
import { text } from "../sources/recordFields.ts";

// Series as the series page shows them, and their seasons and episodes from the provider.

export interface SeriesItem extends LibraryItem {
  seriesId: string;
}

export interface Episode {
  id: string;
  season: number;
  episodeNum: number;
  title: string;
  extension: string;
  duration?: string;
  plot?: string;
  image?: string;
  directSource?: string;
}

export interface Season {
  season: number;
  label: string;
  episodes: Episode[];
}

function firstNonEmpty(value: unknown): string | undefined {
  const list = Array.isArray(value) ? value : [value];
  return list.map(text).find((entry) => entry.trim() !== "");
}

function episodeDuration(value: unknown): string | undefined {
  const runTime = text(value).trim();
  if (!runTime || runTime === "0") return undefined;
  const leading = /^-?\d+/.exec(runTime)?.[0];
  if (leading === undefined) return runTime;
  const minutes = Number(leading);
  return minutes > 0 ? `${minutes}m episodes` : undefined;
}

export function toSeriesItem(item: CatalogueItem): SeriesItem {
  const name = text(item.name);
  const seriesId = text(item.series_id) || text(item.stream_id) || name;
  return {
    ...item,
    itemId: seriesId,
    seriesId,
    title: name.trim(),
    poster: text(item.cover) || text(item.stream_icon) || undefined,
    backdrop: firstNonEmpty(item.backdrop_path) || text(item.cover) || text(item.stream_icon) || undefined,
    year: /(?:19|20)\d{2}/.exec(text(item.releaseDate))?.[0],
    duration: episodeDuration(item.episode_run_time),
  };
}

function toEpisode(raw: Record<string, unknown>, season: number, position: number): Episode {
  const info = (raw.info && typeof raw.info === "object" ? raw.info : {}) as Record<string, unknown>;
  const given = Number(raw.episode_num);
  const episodeNum = Number.isInteger(given) && given > 0 ? given : position;
  const episode: Episode = {
    id: text(raw.id),
    season,
    episodeNum,
    title: text(raw.title).trim() || `Episode ${episodeNum}`,
    extension: (text(raw.container_extension) || "mp4").toLowerCase(),
  };
  const optional = { duration: text(info.duration), plot: text(info.plot), image: text(info.movie_image), directSource: text(raw.direct_source) };
  for (const [key, value] of Object.entries(optional)) if (value) (episode as unknown as Record<string, string>)[key] = value;
  return episode;
}

/** Every season key of the provider's answer becomes a season; empty seasons are dropped. */
export function buildSeasons(episodesByKey: unknown): Season[] {
  if (!episodesByKey || typeof episodesByKey !== "object") return [];
  const seasons: Season[] = [];
  for (const [key, value] of Object.entries(episodesByKey as Record<string, unknown>)) {
    const list = (Array.isArray(value) ? value : value && typeof value === "object" ? Object.values(value) : []).filter(
      (e): e is Record<string, unknown> => Boolean(e) && typeof e === "object",
    );
    const number = /^\d+$/.test(key.trim()) ? Number(key) : 0;
    const episodes = list.map((raw, i) => toEpisode(raw, number, i + 1)).sort((a, b) => a.episodeNum - b.episodeNum);
    if (episodes.length === 0) continue;
    seasons.push({ season: number, label: number > 0 ? `Season ${number}` : key, episodes });
  }
  return seasons.sort((a, b) => a.season - b.season);
}

const DETAIL_FIELDS = [
  "series_id",
  "name",
  "category_id",
  "cover",
  "plot",
  "cast",
  "director",
  "genre",
  "releaseDate",
  "backdrop_path",
  "episode_run_time",
  "rating_5based",
  "added",
] as const;

export function seriesDetailsFromInfo(info: unknown): CatalogueItem {
  const source = (info && typeof info === "object" ? info : {}) as Record<string, unknown>;
  const details: CatalogueItem = {};
  for (const field of DETAIL_FIELDS) if (source[field] !== undefined && source[field] !== null) details[field] = source[field];
  details.rating = source.rating === undefined || source.rating === null ? "" : text(source.rating);
  if (source.is_adult !== undefined && source.is_adult !== null) details.is_adult = text(source.is_adult);
  return details;
}
