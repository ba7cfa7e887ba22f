import { describe, expect, it, vi } from "vitest";
import { FakeWorker, registerWorkerScript } from "../test/fakeWorker.ts";
import { answerJsonParse } from "./jsonParseAnswer.ts";
import { JsonParseTimeoutError, isJsonParseTimeout, parseJsonOffThread, parseJsonOrNull } from "./parseJson.ts";

// A JSON text of exactly `length` characters: a string value padded to size.
const jsonOfLength = (length: number) => JSON.stringify({ pad: "x".repeat(length - 10) });

describe("parseJsonOffThread", () => {
  it("parses below 100,000 characters on the page and from 100,000 in the worker", async () => {
    registerWorkerScript("json-parse-worker", (message, reply) => reply(answerJsonParse(message)));
    const short = jsonOfLength(99_999);
    const long = jsonOfLength(100_000);
    expect([short.length, long.length]).toEqual([99_999, 100_000]);

    await expect(parseJsonOffThread(short)).resolves.toEqual(JSON.parse(short));
    expect(FakeWorker.instances).toHaveLength(0);
    await expect(parseJsonOffThread(long)).resolves.toEqual(JSON.parse(long));
    expect(FakeWorker.instances).toHaveLength(1);
    expect(FakeWorker.instances[0]?.options).toEqual({ type: "module" });
    expect(FakeWorker.instances[0]?.terminated).toBe(true);
  });

  it("answers null for a large invalid text, parsing it again on the page after the worker's refusal", async () => {
    registerWorkerScript("json-parse-worker", (message, reply) => reply(answerJsonParse(message)));
    await expect(parseJsonOffThread("[" + "1,".repeat(100_000))).resolves.toBeNull();
  });

  it.each([
    ["a worker that cannot start", undefined],
    ["an unreadable answer", "not an answer"],
    ["a refusal", { ok: false, error: "boom" }],
  ])("falls back to the page's parse on %s", async (_case, answer) => {
    if (answer !== undefined) registerWorkerScript("json-parse-worker", (_message, reply) => reply(answer));
    const long = jsonOfLength(100_000);
    await expect(parseJsonOffThread(long)).resolves.toEqual(JSON.parse(long));
  });

  it("fails with JsonParseTimeoutError when the worker does not answer in 30 s", async () => {
    vi.useFakeTimers();
    registerWorkerScript("json-parse-worker", () => {});
    const parse = parseJsonOffThread(jsonOfLength(100_000));
    const settled = expect(parse).rejects.toSatisfy((error) => isJsonParseTimeout(error) && error instanceof JsonParseTimeoutError);
    await vi.advanceTimersByTimeAsync(30_000);
    await settled;
    await expect(parse).rejects.toThrow("JSON parse worker timed out");
    expect(FakeWorker.instances[0]?.terminated).toBe(true);
  });

  it("parses on the page where there are no workers", async () => {
    vi.stubGlobal("Worker", undefined);
    try {
      await expect(parseJsonOffThread(jsonOfLength(100_000))).resolves.toMatchObject({ pad: expect.any(String) });
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("the worker's answer and the page's parse", () => {
  it("answers the value or the parser's message; the page's parse answers null", () => {
    expect(answerJsonParse('{"a":[1]}')).toEqual({ ok: true, value: { a: [1] } });
    expect(answerJsonParse("{")).toMatchObject({ ok: false, error: expect.any(String) });
    expect(parseJsonOrNull("{")).toBeNull();
    expect(isJsonParseTimeout(new Error("JSON parse worker timed out"))).toBe(false);
  });
});
