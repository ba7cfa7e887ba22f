// Shared set-up of every unit test: a pinned clock zone and locale, IndexedDB, a Worker and the
// shell's bridge, each fresh per test so tests never see one another's state.
import "fake-indexeddb/auto";
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { FakeWorker, clearWorkerScripts } from "./fakeWorker.ts";
import { installFakeShell, removeFakeShell, type FakeShell } from "./fakeShell.ts";

process.env.TZ = "UTC";

Object.defineProperty(window.navigator, "language", { value: "en-US", configurable: true });
Object.defineProperty(window.navigator, "languages", { value: ["en-US", "en"], configurable: true });

(globalThis as unknown as { Worker: unknown }).Worker = FakeWorker;

declare global {
  // The bridge fake of the current test; tests that need a plain browser call removeFakeShell().
  var fakeShell: FakeShell;
}

beforeEach(() => {
  globalThis.fakeShell = installFakeShell();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  clearWorkerScripts();
  FakeWorker.instances = [];
  vi.useRealTimers();
});
