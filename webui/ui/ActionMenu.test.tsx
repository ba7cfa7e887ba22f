import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeAnimationFrame, type FakeAnimationFrame } from "../test/fakeAnimationFrame.ts";
import { ActionMenu, type ActionMenuItem, type ActionMenuProps } from "./ActionMenu.tsx";

let frames: FakeAnimationFrame;
beforeEach(() => {
  frames = installFakeAnimationFrame();
});
afterEach(() => frames.restore());

const items: ActionMenuItem[] = [
  { id: "play", label: "Play" },
  { id: "off", label: "Unavailable", disabled: true },
  { id: "remove", label: "Remove", tone: "danger", feedback: "dim-on-press" },
];

function menu(overrides: Partial<ActionMenuProps> = {}) {
  const props: ActionMenuProps = {
    title: "Channel actions",
    open: true,
    mode: "pointer",
    source: "guide",
    items,
    onAction: vi.fn(),
    onOpenChange: vi.fn(),
    ...overrides,
  };
  return { props, ...render(<ActionMenu {...props} />) };
}

const key = (k: string) => fireEvent.keyDown(document.activeElement ?? document.body, { key: k });

describe("ActionMenu", () => {
  it("a dim-on-press item pressed twice quickly acts once, two frames later", () => {
    const { props } = menu();
    const remove = screen.getByRole("menuitem", { name: "Remove" });
    fireEvent.click(remove);
    fireEvent.click(remove);
    expect(props.onAction).not.toHaveBeenCalled();
    expect((remove as HTMLButtonElement).disabled).toBe(true);
    frames.nextFrame();
    expect(props.onAction).not.toHaveBeenCalled();
    frames.nextFrame();
    frames.nextFrame();
    expect(props.onAction).toHaveBeenCalledExactlyOnceWith("remove");
  });

  it("runs a plain item at once and never a disabled one", () => {
    const { props } = menu();
    fireEvent.click(screen.getByRole("menuitem", { name: "Unavailable" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Play" }));
    expect(props.onAction).toHaveBeenCalledExactlyOnceWith("play");
  });

  it("in dpad mode moves the highlight with the arrows, stopping at the ends, and Enter acts", () => {
    const { props } = menu({ mode: "dpad" });
    expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: "Play" }));
    key("ArrowUp");
    expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: "Play" }));
    key("ArrowDown");
    key("ArrowDown");
    key("ArrowDown");
    expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: "Remove" }));
    key("ArrowUp");
    key("Enter");
    expect(props.onAction).not.toHaveBeenCalled();
    key("ArrowUp");
    window.dispatchEvent(new Event("orvane-native-select-tap"));
    expect(props.onAction).toHaveBeenCalledExactlyOnceWith("play");
  });

  it.each(["Escape", "Backspace", "Back"])("%s closes and then focuses the element of the restore key", (closeKey) => {
    const page = vi.fn();
    window.addEventListener("keydown", page);
    const target = document.createElement("button");
    target.setAttribute("data-focus-key", 'row"1');
    document.body.append(target);
    const { props } = menu({ restoreFocusKey: 'row"1' });
    expect(key(closeKey)).toBe(false);
    window.removeEventListener("keydown", page);
    expect(props.onOpenChange).toHaveBeenCalledExactlyOnceWith(false);
    expect(page).not.toHaveBeenCalled();
    frames.nextFrame();
    expect(document.activeElement).toBe(target);
    target.remove();
  });

  it("closes on the backdrop and on the window's close request, not on a click in the menu", () => {
    const { props } = menu();
    fireEvent.click(screen.getByRole("menu"));
    expect(props.onOpenChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("action-menu-backdrop"));
    window.dispatchEvent(new Event("orvane-action-menu-close"));
    expect(props.onOpenChange).toHaveBeenCalledTimes(2);
  });

  it("leaves arrows to the page outside dpad mode and renders nothing while closed", () => {
    const { rerender, props } = menu();
    expect(key("ArrowDown")).toBe(true);
    rerender(<ActionMenu {...props} open={false} />);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("names the menu and its source, and places a point anchor inside the viewport", () => {
    Object.assign(window, { innerWidth: 800, innerHeight: 600 });
    menu({ anchor: { type: "point", x: 790, y: 590 } });
    const box = screen.getByRole("menu", { name: "Channel actions" });
    expect(box.getAttribute("data-action-source")).toBe("guide");
    // jsdom measures nothing, so the default 220 × 340 size applies.
    expect([box.style.left, box.style.top]).toEqual(["568px", "248px"]);
  });
});
