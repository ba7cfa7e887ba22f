// Puts the catalogue cache and the guide parser on the window for the browser tests; built only
// into their own output folder.
import { writeCachedFile } from "../../sources/catalogueCache.ts";
import { downloadGuide } from "../../sources/guide.ts";
import { buildStreamIndexInWorker } from "../../sources/indexWorkerClient.ts";
import { getStreamPage } from "../../sources/streamIndex.ts";

Object.assign(window, { catalogue: { buildStreamIndexInWorker, downloadGuide, getStreamPage, writeCachedFile } });
