import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { currentSpatialFocusKey, setSpatialFocus, useSpatialFocusable } from "./spatialNavigation.ts";

describe("useSpatialFocusable without a started service", () => {
  it("registers the element but never focuses it, and ignores the library's key handling", () => {
    const onFocus = vi.fn();
    const onEnterPress = vi.fn();
    let result: ReturnType<typeof useSpatialFocusable<object, HTMLButtonElement>> | undefined;
    function Cell() {
      result = useSpatialFocusable<object, HTMLButtonElement>({ focusKey: "cell-1", onFocus, onEnterPress });
      return (
        <button type="button" ref={result.ref} data-focus-key="cell-1">
          cell
        </button>
      );
    }
    render(<Cell />);
    expect(result?.ref.current).toBe(screen.getByRole("button"));
    expect(result?.focusKey).toBe("cell-1");
    result?.focusSelf();
    setSpatialFocus("cell-1");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
    expect([result?.focused, result?.hasFocusedChild, currentSpatialFocusKey()]).toEqual([false, false, ""]);
    expect(onFocus).not.toHaveBeenCalled();
    expect(onEnterPress).not.toHaveBeenCalled();
  });
});
