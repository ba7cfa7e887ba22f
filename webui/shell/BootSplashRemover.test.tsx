import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeAnimationFrame, type FakeAnimationFrame } from "../test/fakeAnimationFrame.ts";
import { BootSplashRemover } from "./BootSplashRemover.tsx";

let frames: FakeAnimationFrame;

function bootPage({ logo = true, logoComplete = false } = {}): HTMLImageElement | null {
  document.body.innerHTML = `<div id="root"></div><div id="boot-splash">${
    logo ? '<img id="boot-logo" src="/logo.svg" alt="Orvane logo">' : ""
  }</div>`;
  const img = document.getElementById("boot-logo") as HTMLImageElement | null;
  if (img) Object.defineProperty(img, "complete", { value: logoComplete, configurable: true });
  return img;
}

const splash = () => document.getElementById("boot-splash");

beforeEach(() => {
  frames = installFakeAnimationFrame();
});
afterEach(() => frames.restore());

describe("BootSplashRemover", () => {
  it.each(["load", "error"])("removes the splash in the frame after the logo's %s event", (event) => {
    const logo = bootPage();
    render(<BootSplashRemover />);
    frames.nextFrame();
    expect(splash()).not.toBeNull();
    logo!.dispatchEvent(new Event(event));
    expect(splash()).not.toBeNull();
    frames.nextFrame();
    expect(splash()).toBeNull();
  });

  it("does not wait for an event when the logo has already finished", () => {
    bootPage({ logoComplete: true });
    render(<BootSplashRemover />);
    expect(frames.pending()).toBe(1);
    frames.nextFrame();
    expect(splash()).toBeNull();
  });

  it("removes at once when there is no logo, and does nothing without a splash", () => {
    bootPage({ logo: false });
    render(<BootSplashRemover />);
    frames.nextFrame();
    expect(splash()).toBeNull();

    document.body.innerHTML = "";
    render(<BootSplashRemover />);
    expect(frames.pending()).toBe(0);
  });

  it("asks for one frame only, even when load and error both fire", () => {
    const logo = bootPage();
    render(<BootSplashRemover />);
    logo!.dispatchEvent(new Event("load"));
    logo!.dispatchEvent(new Event("error"));
    expect(frames.pending()).toBe(1);
  });

  it("leaves the splash when unmounted before the logo finished or before the frame", () => {
    const logo = bootPage();
    const first = render(<BootSplashRemover />);
    first.unmount();
    logo!.dispatchEvent(new Event("load"));
    frames.nextFrame();
    expect(splash()).not.toBeNull();

    bootPage({ logoComplete: true });
    const second = render(<BootSplashRemover />);
    second.unmount();
    frames.nextFrame();
    expect(splash()).not.toBeNull();
  });
});
