import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { AboutPage, aboutPlatform } from "./AboutPage.tsx";
import type { UpdateCheckResult } from "./updateCheck.ts";
import { UpdateProvider } from "./UpdateProvider.tsx";

const entry = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}`) });

describe("about page", () => {
  it("checks for updates by hand: checking, up to date, and back to the plain button after an error", async () => {
    let settle: { resolve: (result: UpdateCheckResult) => void; reject: (error: unknown) => void } | undefined;
    const checkForUpdate = () =>
      new Promise<UpdateCheckResult>((resolve, reject) => {
        settle = { resolve, reject };
      });
    render(
      <UpdateProvider startup={false} service={{ checkForUpdate }}>
        <AboutPage />
      </UpdateProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    expect((screen.getByRole("button", { name: "Checking…" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => settle?.resolve({ status: "none" }));
    expect(screen.getByText("You're up to date")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    await act(async () => settle?.reject(new Error("HTTP 503")));
    expect((screen.getByRole("button", { name: "Check for updates" }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByText("You're up to date")).toBeNull();
  });

  it("opens the FAQ list without changing the content, and closing it shows App Info again", () => {
    render(<AboutPage />);
    expect(screen.getByText("Not signed in")).toBeTruthy();
    fireEvent.click(entry("FAQ"));
    expect(entry("FAQ").getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("heading", { name: "Orvane TV" })).toBeTruthy();
    fireEvent.click(entry("Playback and Devices"));
    fireEvent.click(entry("Why is playback buffering or failing\\?"));
    expect(screen.getByRole("heading", { name: "Why is playback buffering or failing?", level: 1 })).toBeTruthy();

    // The answer stays after its category closes, and its entry is gone from the list.
    fireEvent.click(entry("Playback and Devices"));
    expect(screen.queryByRole("button", { name: /^Why is playback/ })).toBeNull();
    expect(screen.getByRole("heading", { name: "Why is playback buffering or failing?", level: 1 })).toBeTruthy();

    fireEvent.click(entry("FAQ"));
    expect(screen.getByRole("heading", { name: "Orvane TV" })).toBeTruthy();
    fireEvent.click(entry("Terms of Service"));
    expect(screen.getByText("Last updated: July 22, 2026")).toBeTruthy();
    expect(entry("Terms of Service").getAttribute("aria-current")).toBe("page");
  });

  it("is one Tab stop whose arrows walk the sections, the stop following the keyboard", () => {
    render(<AboutPage />);
    const stops = () => [...document.querySelectorAll<HTMLElement>("nav button")].filter((b) => b.tabIndex === 0).map((b) => b.textContent);
    expect(stops()).toEqual(["App Info›"]);
    entry("App Info").focus();
    fireEvent.keyDown(entry("App Info"), { key: "ArrowDown" });
    expect(document.activeElement).toBe(entry("FAQ"));
    fireEvent.keyDown(entry("FAQ"), { key: "ArrowDown" });
    fireEvent.keyDown(entry("Privacy Policy"), { key: "ArrowDown" });
    expect(document.activeElement).toBe(entry("Terms of Service"));
    // The last entry stays where it is.
    fireEvent.keyDown(entry("Terms of Service"), { key: "ArrowDown" });
    expect(document.activeElement).toBe(entry("Terms of Service"));
    expect(stops()).toEqual(["Terms of Service"]);
    fireEvent.keyDown(entry("Terms of Service"), { key: "ArrowUp" });
    expect(document.activeElement).toBe(entry("Privacy Policy"));
  });

  it("shows the signed-in address and this build's platform", () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15");
    render(<AboutPage accountLabel="ann@example.com" />);
    expect(screen.getByText("0.18.1 (Linux)")).toBeTruthy();
    expect(screen.getByText("Native app")).toBeTruthy();
    expect(screen.getByText("ann@example.com")).toBeTruthy();
  });

  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64)", "Windows"],
    ["Mozilla/5.0 (Macintosh; darwin-win)", "macOS"],
    ["Mozilla/5.0 (Linux; Android 12)", "Android TV"],
    ["curl/8", "Web"],
  ])("names %s %s", (ua, platform) => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(ua);
    expect(aboutPlatform()).toBe(platform);
  });
});
