// The guide worker: reads one guide download, piece by piece, off the page's thread.
import { guideReaderSession, type GuidePageMessage } from "./xmltvStream.ts";

const receive = guideReaderSession((reply) => self.postMessage(reply));
self.onmessage = (event: MessageEvent<GuidePageMessage>) => receive(event.data);
