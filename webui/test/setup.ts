// Shared set-up of every unit test: a pinned clock zone and locale, IndexedDB, a Worker and the
// shell's bridge, each fresh per test so tests never see one another's state.
import "fake-indexeddb/auto";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { FakeWorker, clearWorkerScripts } from "./fakeWorker.ts";
import { installFakeShell, removeFakeShell, type FakeShell } from "./fakeShell.ts";

process.env.TZ = "UTC";

Object.defineProperty(window.navigator, "language", { value: "en-US", configurable: true });
Object.defineProperty(window.navigator, "languages", { value: ["en-US", "en"], configurable: true });

(globalThis as unknown as { Worker: unknown }).Worker = FakeWorker;

// The suites run on loaded machines, where a render, a page's IndexedDB work or the real
// backend's password hash may take seconds that take milliseconds alone. Every wait for an event
// (the testing library's find and waitFor, and vi.waitFor) gets one deadline long enough for that
// and well inside the test's own, unless the test names another.
const EVENT_DEADLINE_MS = 10_000;
configure({ asyncUtilTimeout: EVENT_DEADLINE_MS });
const waitForEvent = vi.waitFor;
vi.waitFor = ((callback, options) =>
  waitForEvent(callback, {
    timeout: EVENT_DEADLINE_MS,
    ...(typeof options === "number" ? { timeout: options } : options),
  })) as typeof vi.waitFor;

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
