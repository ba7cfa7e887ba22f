// The messages of the M3U parse worker, shared by the worker and the page. The channels come back
// in pieces, so that no single message takes the page long to receive.
import { parseM3u, type M3uEntry, type M3uParseResult } from "./m3uParse.ts";

export const M3U_REPLY_ENTRIES = 10_000;

export interface M3uParseRequest {
  text: string;
  baseUrl?: string;
}

export type M3uParseReply =
  | { kind: "entries"; entries: M3uEntry[] }
  | { kind: "done"; categories: M3uParseResult["categories"] }
  | { kind: "failed"; error: string };

export function answerM3uParse(message: unknown, reply: (answer: M3uParseReply) => void, piece = M3U_REPLY_ENTRIES): void {
  try {
    const { text, baseUrl } = message as M3uParseRequest;
    const { entries, categories } = parseM3u(text, baseUrl);
    for (let start = 0; start < entries.length; start += piece) reply({ kind: "entries", entries: entries.slice(start, start + piece) });
    reply({ kind: "done", categories });
  } catch (error) {
    reply({ kind: "failed", error: error instanceof Error ? error.message : String(error) });
  }
}
