// The catalogue index worker: builds a type's stream index, or reads an older cache's page, off
// the page's thread; one request per worker.
import { answerIndexWorkerRequest, type IndexWorkerRequest } from "./indexWorkerTasks.ts";

self.onmessage = async (event: MessageEvent<IndexWorkerRequest>) => {
  self.postMessage(await answerIndexWorkerRequest(event.data));
};
