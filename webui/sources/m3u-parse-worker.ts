// The M3U parse worker: reads one playlist text off the page's thread; one request per worker.
import { answerM3uParse } from "./m3uParseAnswer.ts";

self.onmessage = (event: MessageEvent) => answerM3uParse(event.data, (reply) => self.postMessage(reply));
