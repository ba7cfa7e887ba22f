// Parses a playlist text in a worker of its own, so that a playlist of a hundred thousand channels
// leaves the page answering; where no worker starts or it gives no answer, on the page's thread.
import { parseM3u, type M3uEntry, type M3uParseResult } from "./m3uParse.ts";
import type { M3uParseReply, M3uParseRequest } from "./m3uParseAnswer.ts";
import { workersAvailable } from "./workerRequest.ts";

export function parseM3uOffThread(text: string, baseUrl?: string): Promise<M3uParseResult> {
  const parseHere = () => parseM3u(text, baseUrl);
  if (!workersAvailable()) return Promise.resolve(parseHere());
  let worker: Worker;
  try {
    worker = new Worker(new URL("./m3u-parse-worker.ts", import.meta.url), { type: "module" });
  } catch {
    return Promise.resolve(parseHere());
  }
  return new Promise((resolve) => {
    const pieces: M3uEntry[][] = [];
    const settle = (result: () => M3uParseResult) => {
      worker.terminate();
      resolve(result());
    };
    worker.onmessage = (event: MessageEvent<M3uParseReply>) => {
      const reply = event.data;
      if (reply?.kind === "entries") pieces.push(reply.entries);
      else if (reply?.kind === "done") settle(() => ({ entries: pieces.flat(), categories: reply.categories }));
      else settle(parseHere);
    };
    worker.onerror = () => settle(parseHere);
    worker.onmessageerror = () => settle(parseHere);
    worker.postMessage({ text, baseUrl } satisfies M3uParseRequest);
  });
}
