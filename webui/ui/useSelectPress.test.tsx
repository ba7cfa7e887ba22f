import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useSelectPress, type SelectPressOptions } from "./useSelectPress.ts";

function Pressable(props: Omit<SelectPressOptions, "focusKey"> & { focusKey?: string }) {
  const { onEnterPress: _press, onEnterRelease: _release, ...handlers } = useSelectPress({
    focusKey: "item",
    ...props,
  });
  return (
    <div data-focus-key={props.focusKey ?? "item"}>
      <button type="button" {...handlers}>
        item
      </button>
    </div>
  );
}

let onSelect: ReturnType<typeof vi.fn<() => void>>;
let onLongSelect: ReturnType<typeof vi.fn<(anchor?: unknown) => void>>;

beforeEach(() => {
  vi.useFakeTimers();
  onSelect = vi.fn<() => void>();
  onLongSelect = vi.fn<(anchor?: unknown) => void>();
});

const button = () => screen.getByRole("button", { name: "item" });
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe("useSelectPress", () => {
  it("a held primary button long-selects once at 600 ms with the press position, and its click selects nothing", () => {
    render(<Pressable onSelect={onSelect} onLongSelect={onLongSelect} />);
    fireEvent.pointerDown(button(), { button: 0, clientX: 10, clientY: 20 });
    wait(599);
    expect(onLongSelect).not.toHaveBeenCalled();
    wait(1);
    expect(onLongSelect).toHaveBeenCalledExactlyOnceWith({ type: "point", x: 10, y: 20 });
    fireEvent.pointerUp(button());
    expect(fireEvent.click(button())).toBe(false);
    expect(onSelect).not.toHaveBeenCalled();
    wait(2000);
    expect(onLongSelect).toHaveBeenCalledTimes(1);
  });

  it("a short press selects once through its click", () => {
    render(<Pressable onSelect={onSelect} onLongSelect={onLongSelect} />);
    fireEvent.pointerDown(button(), { button: 0 });
    wait(300);
    fireEvent.pointerUp(button());
    fireEvent.click(button());
    wait(2000);
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(onLongSelect).not.toHaveBeenCalled();
  });

  it.each(["pointerLeave", "pointerCancel"] as const)("%s during a hold cancels the long select", (event) => {
    render(<Pressable onSelect={onSelect} onLongSelect={onLongSelect} />);
    fireEvent.pointerDown(button(), { button: 0 });
    wait(300);
    fireEvent[event](button());
    wait(2000);
    expect(onLongSelect).not.toHaveBeenCalled();
  });

  it("a secondary button starts no hold", () => {
    render(<Pressable onSelect={onSelect} onLongSelect={onLongSelect} />);
    fireEvent.pointerDown(button(), { button: 2 });
    wait(2000);
    expect(onLongSelect).not.toHaveBeenCalled();
  });

  it("a right click long-selects at once at the pointer and suppresses the menu", () => {
    render(<Pressable onSelect={onSelect} onLongSelect={onLongSelect} />);
    expect(fireEvent.contextMenu(button(), { clientX: 5, clientY: 6 })).toBe(false);
    expect(onLongSelect).toHaveBeenCalledExactlyOnceWith({ type: "point", x: 5, y: 6 });
    wait(0);
    fireEvent.click(button());
    expect(onSelect).toHaveBeenCalledTimes(1);
  });

  it("holding Enter long-selects without an anchor after 600 ms, and its release selects nothing", () => {
    render(<Pressable onSelect={onSelect} onLongSelect={onLongSelect} />);
    expect(fireEvent.keyDown(button(), { key: "Enter" })).toBe(false);
    wait(300);
    fireEvent.keyDown(button(), { key: "Enter", repeat: true });
    wait(300);
    expect(onLongSelect).toHaveBeenCalledExactlyOnceWith();
    fireEvent.keyDown(button(), { key: "Enter", repeat: true });
    fireEvent.keyUp(button(), { key: "Enter" });
    wait(2000);
    expect(onSelect).not.toHaveBeenCalled();
    expect(onLongSelect).toHaveBeenCalledTimes(1);
  });

  it.each(["Enter", "NumpadEnter", "Select"])("a short %s press with a long action selects on release", (key) => {
    render(<Pressable onSelect={onSelect} onLongSelect={onLongSelect} />);
    fireEvent.keyDown(button(), { key });
    fireEvent.keyUp(button(), { key });
    expect(onSelect).toHaveBeenCalledTimes(1);
    wait(2000);
    expect(onLongSelect).not.toHaveBeenCalled();
  });

  it("without a long action leaves keys to the element and selects on click", () => {
    render(<Pressable onSelect={onSelect} />);
    expect(fireEvent.keyDown(button(), { key: "Enter" })).toBe(true);
    expect(fireEvent.contextMenu(button())).toBe(true);
    fireEvent.click(button());
    expect(onSelect).toHaveBeenCalledTimes(1);
  });

  it("a native select tap selects the element enclosing the focus, and nothing when focus is elsewhere", () => {
    render(
      <>
        <Pressable onSelect={onSelect} onLongSelect={onLongSelect} />
        <button type="button">elsewhere</button>
      </>,
    );
    button().focus();
    window.dispatchEvent(new Event("orvane-native-select-tap"));
    expect(onSelect).toHaveBeenCalledTimes(1);

    screen.getByRole("button", { name: "elsewhere" }).focus();
    window.dispatchEvent(new Event("orvane-native-select-tap"));
    window.dispatchEvent(new Event("orvane-native-select-long"));
    expect(onSelect).toHaveBeenCalledTimes(1);
    // The navigation service is not started, so its focus key never matches the long event.
    button().focus();
    window.dispatchEvent(new Event("orvane-native-select-long"));
    expect(onLongSelect).not.toHaveBeenCalled();
  });

  it("unmounting during a hold fires nothing later", () => {
    const { unmount } = render(<Pressable onSelect={onSelect} onLongSelect={onLongSelect} />);
    fireEvent.pointerDown(button(), { button: 0 });
    unmount();
    wait(2000);
    expect(onLongSelect).not.toHaveBeenCalled();
  });
});
