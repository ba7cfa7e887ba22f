import { vi } from "vitest";

/**
 * Ends the page's native action polling, which a desktop live driver starts and which otherwise
 * outlives the test: the marker goes and the loop's pending 50 ms wait runs out on real timers.
 */
export async function endLiveActionPolling(): Promise<void> {
  vi.useRealTimers();
  delete (window as unknown as Record<string, unknown>).__orvaneNativeLiveActionReady;
  await new Promise((resolve) => setTimeout(resolve, 60));
}
