// The page side of the index worker.
import type { IndexWorkerRequest } from "./indexWorkerTasks.ts";
import { PROVIDER_DB_NAME, PROVIDER_DB_VERSION, type StreamPage } from "./providerDb.ts";
import { singleFlight } from "./singleFlight.ts";
import { requestFromWorker, workersAvailable } from "./workerRequest.ts";

export { workersAvailable };

type Reply = { ok: boolean; count?: number; page?: StreamPage | null; error?: string };

const askIndexWorker = <T>(message: IndexWorkerRequest, read: (reply: Reply) => T, failure: string) =>
  requestFromWorker<Reply, T>(
    () => new Worker(new URL("./provider-data-index-worker.ts", import.meta.url), { type: "module" }),
    message,
    read,
    failure,
  );

const runningBuilds = new Map<string, Promise<number>>();

/** Builds the type's index from its file record; a second call while one runs shares it. */
export function buildStreamIndexInWorker(playlistId: string, type: string): Promise<number> {
  if (!workersAvailable()) return Promise.resolve(0);
  return singleFlight(runningBuilds, `${playlistId}:${type}`, () =>
    askIndexWorker(
      { dbName: PROVIDER_DB_NAME, dbVersion: PROVIDER_DB_VERSION, playlistId, type },
      (reply) => reply.count ?? 0,
      "Failed to build stream index",
    ),
  );
}

export interface LegacyPageOptions {
  categoryId?: string | number | null;
  offset: number;
  limit: number;
}

/** A page read from the type's file record, as caches before the stream index kept it. */
export async function readLegacyStreamPage(playlistId: string, type: string, options: LegacyPageOptions): Promise<StreamPage | null> {
  if (!workersAvailable()) return null;
  return askIndexWorker(
    { action: "page", dbName: PROVIDER_DB_NAME, dbVersion: PROVIDER_DB_VERSION, playlistId, type, ...options },
    (reply) => reply.page ?? null,
    "Failed to read legacy stream page",
  );
}
