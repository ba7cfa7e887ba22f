// JSON parsing of source answers: short texts on the page's thread, long ones (whole catalogue
// lists) in a worker of their own so that the page stays responsive.
import type { JsonParseAnswer } from "./jsonParseAnswer.ts";

export const WORKER_PARSE_THRESHOLD = 100_000;
export const WORKER_PARSE_TIMEOUT_MS = 30_000;

export class JsonParseTimeoutError extends Error {
  constructor() {
    super("JSON parse worker timed out");
    this.name = "JsonParseTimeoutError";
  }
}

/** Lets callers pass a time-out through their own catch-all handling. */
export function isJsonParseTimeout(value: unknown): boolean {
  return value instanceof Error && value.name === "JsonParseTimeoutError";
}

/** The parsed value, or null on a syntax error; never fails. */
export function parseJsonOrNull(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** The parsed value, or null when the text is not JSON; fails only with `JsonParseTimeoutError`. */
export function parseJsonOffThread(text: string): Promise<unknown> {
  if (typeof Worker === "undefined" || text.length < WORKER_PARSE_THRESHOLD) {
    return Promise.resolve(parseJsonOrNull(text));
  }
  let worker: Worker;
  try {
    worker = new Worker(new URL("./json-parse-worker.ts", import.meta.url), { type: "module" });
  } catch {
    return Promise.resolve(parseJsonOrNull(text));
  }
  return new Promise((resolve, reject) => {
    let settled = false;
    const settle = (finish: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      worker.terminate();
      finish();
    };
    // The worker could not give an answer: parse here instead.
    const parseHere = () => settle(() => resolve(parseJsonOrNull(text)));
    const timer = setTimeout(() => settle(() => reject(new JsonParseTimeoutError())), WORKER_PARSE_TIMEOUT_MS);
    worker.onmessage = (event: MessageEvent) => {
      const answer = event.data as JsonParseAnswer | null;
      if (answer?.ok === true) settle(() => resolve(answer.value ?? null));
      else parseHere();
    };
    worker.onerror = parseHere;
    worker.onmessageerror = parseHere;
    try {
      worker.postMessage(text);
    } catch {
      parseHere();
    }
  });
}
