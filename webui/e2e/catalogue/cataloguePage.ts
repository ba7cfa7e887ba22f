// Puts the catalogue cache and the guide parser on the window for the browser tests and
// benchmarks; built only into their own output folder.
import { readCachedEpg, writeCachedEpg, writeCachedFile } from "../../sources/catalogueCache.ts";
import { downloadGuide } from "../../sources/guide.ts";
import { buildStreamIndexInWorker } from "../../sources/indexWorkerClient.ts";
import { normalizeCatalogue } from "../../sources/catalogueNormalize.ts";
import { fetchM3uLive } from "../../sources/m3uClient.ts";
import { parseM3u } from "../../sources/m3uParse.ts";
import { parseM3uOffThread } from "../../sources/m3uParseOffThread.ts";
import { getCachedStreams, getStreamPage, visitCachedStreams, writeStreamIndex } from "../../sources/streamIndex.ts";

Object.assign(window, {
  catalogue: {
    buildStreamIndexInWorker,
    downloadGuide,
    fetchM3uLive,
    normalizeCatalogue,
    getCachedStreams,
    getStreamPage,
    parseM3u: async (text: string) => parseM3u(text),
    parseM3uOffThread,
    readCachedEpg,
    writeCachedEpg,
    visitCachedStreams,
    writeCachedFile,
    writeStreamIndex,
  },
});
