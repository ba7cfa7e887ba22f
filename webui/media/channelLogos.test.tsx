import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { channelLogoKeys, learnChannelLogo, learnedChannelLogo, resolveChannelLogo } from "./channelLogos.ts";
import { ImageWithFallback } from "../ui/ImageWithFallback.tsx";

beforeEach(() => localStorage.clear());

describe("logo keys", () => {
  it.each([
    ["FOX News (WNYW) HD", ["wnyw", "foxnewswnyw"], ["wnyw", "foxnewswnyw", "fox", "foxnews"]],
    ["CNN", ["cnn"], ["cnn"]],
    ["AB HD", [], []],
    ["Cartoon Network US", ["cartoonnetwork"], ["cartoonnetwork"]],
    ["Comédie & Co | 24", ["comedieandco"], ["comedieandco"]],
  ])("%s", (name, learning, lookup) => {
    expect(channelLogoKeys(name)).toEqual({ learning, lookup });
  });
});

describe("learning and lookup", () => {
  it("a learned logo serves another channel of the same network, never as its own URL", () => {
    learnChannelLogo("Fox News HD", " https://logos/fox.png ");
    expect(learnedChannelLogo("FOX News Channel US", "")).toBe("https://logos/fox.png");
    expect(learnedChannelLogo("FOX News Channel US", "https://logos/fox.png")).toBeUndefined();
    expect(resolveChannelLogo("FOX News Channel US", " https://own.png ")).toBe("https://logos/fox.png");
    expect(resolveChannelLogo("Unrelated", " https://own.png ")).toBe("https://own.png");
    expect(resolveChannelLogo("Unrelated", "")).toBeUndefined();
  });

  it("a discovery channel neither learns nor looks up", () => {
    learnChannelLogo("Discovery Channel HD", "https://logos/d.png");
    expect(localStorage.getItem("orvane:channel-logo-cache:v1")).toBeNull();
    learnChannelLogo("Discovery Channel", "x");
    localStorage.setItem("orvane:channel-logo-cache:v1", JSON.stringify({ version: 1, logos: { discoverychannel: "d" } }));
    expect(learnedChannelLogo("Discovery Channel", "")).toBeUndefined();
  });

  it("reads the store again when another page changed it, and treats a foreign shape as empty", () => {
    localStorage.setItem("orvane:channel-logo-cache:v1", JSON.stringify({ version: 1, logos: { hgtv: "h.png" } }));
    expect(learnedChannelLogo("HGTV East")).toBe("h.png");
    localStorage.setItem("orvane:channel-logo-cache:v1", JSON.stringify({ version: 2, logos: { hgtv: "h.png" } }));
    expect(learnedChannelLogo("HGTV East")).toBeUndefined();
    localStorage.setItem("orvane:channel-logo-cache:v1", "{broken");
    expect(learnedChannelLogo("HGTV East")).toBeUndefined();
  });
});

describe("ImageWithFallback", () => {
  it("falls back to the second source, then to the placeholder, and never retries a failed URL", () => {
    const loaded = vi.fn();
    const { unmount } = render(
      <ImageWithFallback src=" https://a/own.png " fallbackSrc="https://a/learned.png" fallback={<span>TV</span>} alt="logo" onLoadSuccess={loaded} />,
    );
    const img = screen.getByAltText("logo");
    expect(img.getAttribute("src")).toBe("https://a/own.png");
    fireEvent.error(img);
    expect(screen.getByAltText("logo").getAttribute("src")).toBe("https://a/learned.png");
    fireEvent.load(screen.getByAltText("logo"));
    expect(loaded).toHaveBeenCalledWith("https://a/learned.png");
    fireEvent.error(screen.getByAltText("logo"));
    expect(screen.getByText("TV")).toBeTruthy();
    unmount();

    render(<ImageWithFallback src="https://a/own.png" fallback={<span>TV</span>} alt="again" />);
    expect(screen.getByText("TV")).toBeTruthy();
  });
});
