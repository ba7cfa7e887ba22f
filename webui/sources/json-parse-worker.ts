// Parses one large JSON text off the page's thread; started for a single parse, then terminated.
import { answerJsonParse } from "./jsonParseAnswer.ts";

self.onmessage = (event: MessageEvent) => self.postMessage(answerJsonParse(event.data));
