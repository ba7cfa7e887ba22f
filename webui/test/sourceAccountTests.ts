import { IDBFactory } from "fake-indexeddb";
import { afterAll, beforeAll, beforeEach, vi } from "vitest";
import { backendClient } from "../sources/backendClient.ts";
import { startBackend, TEST_PASSWORD, type BackendServer } from "./backendServer.ts";
import { handleFetchUrl } from "./fakeFetchUrl.ts";
import { registerGuideWorker } from "./guideWorker.ts";
import type { TestServer } from "./httpServer.ts";
import { startSourceServer } from "./sourceServer.ts";

export interface SourceAccountTests {
  backend: BackendServer;
  provider: TestServer;
  session: { token: string; record: Parameters<typeof backendClient.authStore.save>[1] };
}

/**
 * The set-up of the source management tests: the real backend and a source server for the whole
 * file, and for every test fresh page storage and an account of its own, so their sources never
 * mix. The fields are filled in by the hooks, so read them inside tests only.
 */
export function useSourceAccountTests(
  emailPrefix: string,
  options: { guideWorker?: boolean; quietErrors?: boolean } = {},
): SourceAccountTests {
  const tests = {} as SourceAccountTests;
  let accounts = 0;

  beforeAll(async () => {
    tests.provider = await startSourceServer();
    tests.backend = await startBackend();
  }, 30_000);
  afterAll(async () => {
    await tests.provider?.close();
    await tests.backend?.stop();
  });

  beforeEach(async () => {
    globalThis.indexedDB = new IDBFactory();
    localStorage.clear();
    handleFetchUrl(fakeShell);
    if (options.guideWorker) {
      registerGuideWorker();
    }
    vi.spyOn(console, "log").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    if (options.quietErrors) vi.spyOn(console, "error").mockImplementation(() => {});
    backendClient.baseURL = tests.backend.url;
    const email = `${emailPrefix}${++accounts}@example.com`;
    await tests.backend.createAccount(email);
    const auth = await backendClient.collection("users").authWithPassword(email, TEST_PASSWORD);
    tests.session = { token: auth.token, record: auth.record };
  }, 30_000);

  return tests;
}
