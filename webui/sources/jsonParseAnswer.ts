// The one answer message of the json-parse-worker, shared by the worker and the page.
export type JsonParseAnswer = { ok: true; value: unknown } | { ok: false; error: string };

export function answerJsonParse(text: unknown): JsonParseAnswer {
  try {
    return { ok: true, value: JSON.parse(text as string) };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}
