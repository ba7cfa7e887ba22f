import { afterEach, describe, expect, it, vi } from "vitest";
import { formatBytes, logStorageUsage } from "./storageUsage.ts";

function estimateAnswers(estimate: (() => Promise<StorageEstimate>) | undefined) {
  Object.defineProperty(navigator, "storage", { value: estimate ? { estimate } : undefined, configurable: true });
}

afterEach(() => estimateAnswers(undefined));

describe("storage usage", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [5 * 1024 ** 2, "5.0 MB"],
    [1073741824, "1.00 GB"],
  ])("formats %d bytes as %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [804, false],
    [805, true],
  ])("warns only above 80 per cent (usage %d of 1000)", async (usage, warned) => {
    estimateAnswers(async () => ({ usage, quota: 1000 }));
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const percent = warned ? 81 : 80;
    expect(await logStorageUsage("provider-data")).toEqual({ usage, quota: 1000, percent });
    expect(log).toHaveBeenCalledWith(`[provider-data] Storage: ${usage} B / 1000 B (${percent}%)`);
    expect(warn.mock.calls).toEqual(
      warned ? [["[provider-data] ⚠ Storage usage high (81%). Consider clearing old playlists."]] : [],
    );
  });

  it("answers null without an estimate or with an empty one", async () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    expect(await logStorageUsage()).toBeNull();
    expect(log).toHaveBeenCalledWith("[storage] Storage estimate API unavailable");
    estimateAnswers(async () => ({ usage: 0, quota: 1000 }));
    expect(await logStorageUsage()).toBeNull();
  });
});
