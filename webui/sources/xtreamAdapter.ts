// The adapter of kind "xstream". Its items have no stream URL operation: pages build Xtream
// stream URLs from the source and the item.
import type { CatalogueSection, ItemId, ProviderAdapter, ProviderCategory, ProviderSource } from "./providerAdapter.ts";
import {
  xtreamAccountSummary,
  xtreamFetchAll,
  xtreamGetLiveCategories,
  xtreamGetLiveStreams,
  xtreamGetSeries,
  xtreamGetSeriesCategories,
  xtreamGetSeriesInfo,
  xtreamGetVodCategories,
  xtreamGetVodInfo,
  xtreamGetVodStreams,
} from "./xtreamClient.ts";
import { normalizeXtreamMovie, requireXtreamCredentials } from "./xtreamRecords.ts";

function account(source: ProviderSource): [string, string, string] {
  const { username, password } = requireXtreamCredentials(source);
  return [source.url ?? "", username, password];
}

type CategoryReader = (url: string, username: string, password: string) => Promise<ProviderCategory[]>;
type StreamReader = (url: string, username: string, password: string, categoryId?: ItemId) => Promise<unknown[]>;

// "vod" and "series" as named, any other type live.
function readersOf(type: string): [CategoryReader, StreamReader] {
  if (type === "vod") return [xtreamGetVodCategories, xtreamGetVodStreams];
  if (type === "series") return [xtreamGetSeriesCategories, xtreamGetSeries];
  return [xtreamGetLiveCategories, xtreamGetLiveStreams];
}

async function readSection(source: ProviderSource, type: string, categoryId?: ItemId): Promise<CatalogueSection> {
  const credentials = account(source);
  const [readCategories, readStreams] = readersOf(type);
  const categories = await readCategories(...credentials);
  const streams = await readStreams(...credentials, categoryId);
  return { categories, streams } as CatalogueSection;
}

export const xtreamAdapter: ProviderAdapter = {
  kind: "xstream",
  capabilities: { live: true, vod: true, series: true, movieDetails: true, seriesEpisodes: true, downloads: true },

  async validate(source) {
    return { metadata: { ...(await xtreamAccountSummary(...account(source))) } };
  },

  async fetchAll(source, onProgress) {
    const data = await xtreamFetchAll(...account(source), 3, onProgress);
    return { data, types: ["live", "vod", "series"] };
  },

  fetchOne(source, type) {
    // Any type but "live" and "vod" reads series.
    return readSection(source, type === "live" || type === "vod" ? type : "series");
  },

  async fetchCategories(source, type) {
    const credentials = account(source);
    if (type === "vod") return xtreamGetVodCategories(...credentials);
    if (type === "series") return xtreamGetSeriesCategories(...credentials);
    if (type === "live") return xtreamGetLiveCategories(...credentials);
    return [];
  },

  fetchCategory(source, type, categoryId) {
    return readSection(source, type, categoryId);
  },

  async getMovieDetails(source, id) {
    return normalizeXtreamMovie(await xtreamGetVodInfo(...account(source), id));
  },

  getSeriesInfo(source, id) {
    return xtreamGetSeriesInfo(...account(source), id);
  },
};
