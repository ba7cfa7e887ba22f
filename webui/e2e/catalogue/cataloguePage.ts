// Puts the catalogue cache and the guide parser on the window for the browser tests and
// benchmarks; built only into their own output folder.
import { readCachedEpg, writeCachedEpg, writeCachedFile } from "../../sources/catalogueCache.ts";
import { downloadGuide } from "../../sources/guide.ts";
import { buildStreamIndexInWorker } from "../../sources/indexWorkerClient.ts";
import { getStreamPage, writeStreamIndex } from "../../sources/streamIndex.ts";

Object.assign(window, {
  catalogue: { buildStreamIndexInWorker, downloadGuide, getStreamPage, readCachedEpg, writeCachedEpg, writeCachedFile, writeStreamIndex },
});
