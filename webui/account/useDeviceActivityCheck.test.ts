import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useDeviceActivityCheck } from "./useDeviceActivityCheck.ts";

function setVisibility(state: DocumentVisibilityState): void {
  Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("device activity check", () => {
  it("asks every five minutes, when back online and when shown again, never at start, and stops when disabled", () => {
    vi.useFakeTimers();
    const check = vi.fn(async () => true);
    const { rerender } = renderHook(({ enabled }) => useDeviceActivityCheck(enabled, check), {
      initialProps: { enabled: true },
    });
    expect(check).not.toHaveBeenCalled();
    vi.advanceTimersByTime(299_999);
    expect(check).toHaveBeenCalledTimes(0);
    vi.advanceTimersByTime(1);
    expect(check).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event("online"));
    setVisibility("hidden");
    setVisibility("visible");
    expect(check).toHaveBeenCalledTimes(3);

    rerender({ enabled: false });
    vi.advanceTimersByTime(600_000);
    window.dispatchEvent(new Event("online"));
    setVisibility("visible");
    expect(check).toHaveBeenCalledTimes(3);
  });
});
