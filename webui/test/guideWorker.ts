// The guide worker as jsdom tests start it: the real worker's session, one download at a time.
import { guideReaderSession, type GuidePageMessage } from "../sources/xmltvStream.ts";
import { registerWorkerScript } from "./fakeWorker.ts";

export function registerGuideWorker(): void {
  let receive: ((message: GuidePageMessage) => void) | undefined;
  registerWorkerScript("xmltv-worker", (message, reply) => {
    const pageMessage = message as GuidePageMessage;
    if (pageMessage.kind === "start") receive = guideReaderSession(reply);
    receive?.(pageMessage);
  });
}
