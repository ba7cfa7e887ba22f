import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, it } from "vitest";
import { readCachedEpg, writeCachedEpg } from "./catalogueCache.ts";
import { GUIDE_PIECE } from "./guideRecords.ts";
import { STORE_EPG, withProviderDb } from "./providerDb.ts";
import type { Programme } from "./xmltv.ts";

const guide = (count: number, title: string): Programme[] =>
  Array.from({ length: count }, (_, i) => ({ channel_id: `c${i % 7}`, start: i * 60, stop: i * 60 + 60, title }));

const storedKeys = () =>
  withProviderDb(
    (db) =>
      new Promise<IDBValidKey[]>((resolve) => {
        const request = db.transaction(STORE_EPG).objectStore(STORE_EPG).getAllKeys();
        request.onsuccess = () => resolve(request.result);
      }),
  );

const putRaw = (record: unknown) =>
  withProviderDb(
    (db) =>
      new Promise<void>((resolve) => {
        const transaction = db.transaction(STORE_EPG, "readwrite");
        transaction.objectStore(STORE_EPG).put(record);
        transaction.oncomplete = () => resolve();
      }),
  );

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});

describe("stored guide", () => {
  it("keeps a guide in pieces and a shorter one replaces it without leaving pieces behind", async () => {
    const long = guide(GUIDE_PIECE * 2 + 5, "long");
    await writeCachedEpg("p1", long);
    await writeCachedEpg("p2", guide(3, "other"));
    expect(await readCachedEpg("p1")).toEqual(long);
    expect((await storedKeys()).filter((key) => String(key).startsWith("p1"))).toHaveLength(4);

    await writeCachedEpg("p1", guide(2, "short"));
    expect(await readCachedEpg("p1")).toEqual(guide(2, "short"));
    expect((await storedKeys()).filter((key) => String(key).startsWith("p1"))).toHaveLength(2);
    expect(await readCachedEpg("p2")).toEqual(guide(3, "other"));
  });

  it.each([
    ["a guide stored whole by an older version", { playlistId: "p1", fetched_at: "", programs: guide(2, "old") }, guide(2, "old")],
    ["a head whose piece is missing", { playlistId: "p1", fetched_at: "", pieces: 1 }, null],
    ["no guide", { playlistId: "p9", fetched_at: "", pieces: 0 }, null],
  ])("reads %s", async (_, record, expected) => {
    await putRaw(record);
    expect(await readCachedEpg("p1")).toEqual(expected);
  });
});
