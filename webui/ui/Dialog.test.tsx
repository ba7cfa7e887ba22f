import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeAnimationFrame, type FakeAnimationFrame } from "../test/fakeAnimationFrame.ts";
import { Dialog, DialogContent, DialogTitle } from "./Dialog.tsx";

let frames: FakeAnimationFrame;
beforeEach(() => {
  frames = installFakeAnimationFrame();
});
afterEach(() => {
  frames.restore();
  delete (window as { __orvaneHandleNativeBack?: unknown }).__orvaneHandleNativeBack;
});

const nativeBack = () => (window as { __orvaneHandleNativeBack?: () => boolean }).__orvaneHandleNativeBack;
const key = (k: string, init: KeyboardEventInit = {}) =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key: k, ...init });

function TwoDialogs() {
  const [first, setFirst] = useState(false);
  const [second, setSecond] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setFirst(true)}>
        open first
      </button>
      <Dialog open={first} onOpenChange={setFirst}>
        <DialogContent>
          <DialogTitle>First</DialogTitle>
          <button type="button" onClick={() => setSecond(true)}>
            open second
          </button>
        </DialogContent>
      </Dialog>
      <Dialog open={second} onOpenChange={setSecond}>
        <DialogContent>
          <button type="button">inside second</button>
        </DialogContent>
      </Dialog>
    </>
  );
}

describe("DialogContent", () => {
  it("nested dialogs close last first, restoring each earlier back hook and focus", () => {
    const before = () => false;
    (window as { __orvaneHandleNativeBack?: unknown }).__orvaneHandleNativeBack = before;
    render(<TwoDialogs />);
    const opener = screen.getByRole("button", { name: "open first" });
    opener.focus();
    fireEvent.click(opener);
    frames.nextFrame();
    const openSecond = screen.getByRole("button", { name: "open second" });
    expect(document.activeElement).toBe(openSecond);
    const firstHook = nativeBack();

    fireEvent.click(openSecond);
    frames.nextFrame();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "inside second" }));

    let handled: boolean | undefined;
    act(() => {
      handled = nativeBack()?.();
    });
    expect(handled).toBe(true);
    expect(screen.queryByRole("button", { name: "inside second" })).toBeNull();
    expect(screen.getByRole("heading", { name: "First" })).toBeTruthy();
    expect(nativeBack()).toBe(firstHook);
    expect(document.activeElement).toBe(openSecond);

    key("Escape");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(nativeBack()).toBe(before);
    expect(document.activeElement).toBe(opener);
  });

  it("Escape with two dialogs open closes only the later one", () => {
    render(<TwoDialogs />);
    fireEvent.click(screen.getByRole("button", { name: "open first" }));
    frames.nextFrame();
    fireEvent.click(screen.getByRole("button", { name: "open second" }));
    frames.nextFrame();
    key("Escape");
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.getByRole("heading", { name: "First" })).toBeTruthy();
  });

  it("Enter clicks the focused element inside the box, and nothing when focus is outside it", () => {
    const inside = vi.fn();
    const outside = vi.fn();
    render(
      <>
        <button type="button" onClick={outside}>
          outside
        </button>
        <Dialog open>
          <DialogContent>
            <button type="button" onClick={inside}>
              inside
            </button>
          </DialogContent>
        </Dialog>
      </>,
    );
    frames.nextFrame();
    expect(key("Enter")).toBe(false);
    expect(inside).toHaveBeenCalledTimes(1);

    screen.getByRole("button", { name: "outside" }).focus();
    key("Enter");
    window.dispatchEvent(new Event("orvane-native-select-tap"));
    expect(outside).not.toHaveBeenCalled();
    expect(inside).toHaveBeenCalledTimes(1);
  });

  it("steps focus with Tab and arrows, wrapping around the ends", () => {
    render(
      <Dialog open>
        <DialogContent>
          <button type="button">a</button>
          <button type="button" disabled>
            skipped
          </button>
          <input aria-label="b" />
        </DialogContent>
      </Dialog>,
    );
    frames.nextFrame();
    const name = () => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent;
    expect(name()).toBe("a");
    key("ArrowDown");
    expect(name()).toBe("b");
    key("Tab");
    expect(name()).toBe("Close");
    key("ArrowRight");
    expect(name()).toBe("a");
    key("Tab", { shiftKey: true });
    expect(name()).toBe("Close");
    key("ArrowUp");
    key("ArrowLeft");
    expect(name()).toBe("a");
  });

  it("stops the keys it handles before page handlers and lets other keys pass", () => {
    const page = vi.fn();
    window.addEventListener("keydown", page);
    render(
      <Dialog open>
        <DialogContent />
      </Dialog>,
    );
    key("Escape");
    key("ArrowDown");
    key("a");
    window.removeEventListener("keydown", page);
    expect(page.mock.calls.map(([event]) => (event as KeyboardEvent).key)).toEqual(["a"]);
  });

  it("closes on Escape, Backspace, Back, the overlay and the close button, not on a click inside", () => {
    const onOpenChange = vi.fn();
    render(
      <Dialog open onOpenChange={onOpenChange}>
        <DialogContent>
          <p>body</p>
        </DialogContent>
      </Dialog>,
    );
    for (const k of ["Escape", "Backspace", "Back"]) key(k);
    fireEvent.click(screen.getByText("body"));
    expect(onOpenChange).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByRole("dialog").previousElementSibling!);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onOpenChange.mock.calls).toEqual([[false], [false], [false], [false], [false]]);
  });

  it("refuses to render outside a Dialog", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<DialogContent />)).toThrow("Dialog components must be used inside <Dialog>");
  });
});
