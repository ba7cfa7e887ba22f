// The guide worker: parses one XMLTV document per message, off the page's thread.
import { answerXmltvRequest, type XmltvWorkerRequest } from "./xmltv.ts";

self.onmessage = (event: MessageEvent<XmltvWorkerRequest>) => {
  self.postMessage(answerXmltvRequest(event.data));
};
