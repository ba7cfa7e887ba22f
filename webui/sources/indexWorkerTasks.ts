// What the index worker does, on a database connection of its own: build the stream index of a
// type from its file record in one transaction, or read a page of an older cache's file record.
import {
  STORE_CATEGORIES,
  STORE_COUNTS,
  STORE_FILES,
  STORE_STREAM_BLOCKS,
  openProviderDb,
  requestResult,
  transactionDone,
  type CatalogueItem,
  type StreamPage,
} from "./providerDb.ts";
import { replaceTypeBlocks } from "./streamBlockStore.ts";
import { orderCatalogue, titleSortOf } from "./streamBlocks.ts";

export interface IndexBuildRequest {
  action?: undefined;
  dbName: string;
  dbVersion: number;
  playlistId: string;
  type: string;
}

export interface LegacyPageRequest {
  action: "page";
  dbName: string;
  dbVersion: number;
  playlistId: string;
  type: string;
  categoryId?: string | number | null;
  offset: number;
  limit: number;
}

export type IndexWorkerRequest = IndexBuildRequest | LegacyPageRequest | { action: string; [field: string]: unknown };

export type IndexWorkerReply =
  | { ok: true; count: number }
  | { ok: true; page: StreamPage }
  | { ok: false; error: string };

interface FileRecord {
  categories?: CatalogueItem[];
  streams?: CatalogueItem[];
}

async function readFile(db: IDBDatabase, playlistId: string, type: string): Promise<FileRecord | undefined> {
  return requestResult<FileRecord | undefined>(db.transaction(STORE_FILES).objectStore(STORE_FILES).get([playlistId, type]));
}

async function buildIndex(db: IDBDatabase, { playlistId, type }: IndexBuildRequest): Promise<number> {
  const file = await readFile(db, playlistId, type);
  if (!file) return 0;
  const items = file.streams ?? [];
  // One transaction, so that readers see the index either before or after the build.
  const transaction = db.transaction([STORE_STREAM_BLOCKS, STORE_COUNTS, STORE_CATEGORIES], "readwrite");
  replaceTypeBlocks(transaction.objectStore(STORE_STREAM_BLOCKS), playlistId, type, orderCatalogue(items));
  transaction.objectStore(STORE_CATEGORIES).put({ playlistId, type, categories: file.categories ?? [] });
  transaction.objectStore(STORE_COUNTS).put({ playlistId, type, count: items.length });
  await transactionDone(transaction);
  return items.length;
}

async function legacyPage(db: IDBDatabase, request: LegacyPageRequest): Promise<StreamPage> {
  const file = await readFile(db, request.playlistId, request.type);
  if (!file) return { streams: [], total: 0, hasMore: false };
  const items = file.streams ?? [];
  const { categoryId, offset, limit } = request;
  if (categoryId !== undefined && categoryId !== null && categoryId !== "") {
    const streams: CatalogueItem[] = [];
    let matched = 0;
    let hasMore = false;
    for (const item of items) {
      if (item.category_id !== categoryId) continue;
      if (matched >= offset && streams.length === limit) {
        hasMore = true;
        break;
      }
      matched++;
      if (matched > offset) streams.push(item);
    }
    return { streams, total: matched + (hasMore ? 1 : 0), hasMore };
  }
  const compare = new Intl.Collator().compare;
  const sorted = [...items].sort((a, b) => compare(titleSortOf(a.name), titleSortOf(b.name)));
  return { streams: sorted.slice(offset, offset + limit), total: items.length, hasMore: offset + limit < items.length };
}

export async function answerIndexWorkerRequest(request: IndexWorkerRequest): Promise<IndexWorkerReply> {
  try {
    const { dbName, dbVersion } = request as IndexBuildRequest;
    const db = await openProviderDb(dbName, dbVersion, false);
    try {
      if (request.action === "page") return { ok: true, page: await legacyPage(db, request as LegacyPageRequest) };
      return { ok: true, count: await buildIndex(db, request as IndexBuildRequest) };
    } finally {
      db.close();
    }
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}
