import { afterEach, describe, expect, it } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import {
  isAndroid,
  isAndroidTv,
  isDesktopShell,
  isFireTv,
  isIos,
  isMacos,
  isShellPresent,
  isWindows,
  userAgentText,
} from "./platform.ts";

const originalUserAgent = navigator.userAgent;

function host(userAgent: string, maxTouchPoints: number, shell: boolean): void {
  Object.defineProperty(navigator, "userAgent", { value: userAgent, configurable: true });
  Object.defineProperty(navigator, "maxTouchPoints", { value: maxTouchPoints, configurable: true });
  if (!shell) removeFakeShell();
}

afterEach(() => {
  Object.defineProperty(navigator, "userAgent", { value: originalUserAgent, configurable: true });
  Object.defineProperty(navigator, "maxTouchPoints", { value: 0, configurable: true });
});

const linuxShell =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15";

// [case, user agent, touch points, shell, then the expected tests in the header's order]
const table: [string, string, number, boolean, Record<string, boolean>][] = [
  [
    "Android TV box without TV in its agent and no touch",
    "Mozilla/5.0 (Linux; Android 12; SHIELD Build/SQ3A) AppleWebKit/537.36 Chrome/120 Safari/537.36",
    0,
    true,
    { android: true, androidTv: true, fireTv: false, ios: false, macos: false, windows: false, desktop: false },
  ],
  [
    "Android phone with a touch screen",
    "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120 Mobile Safari/537.36",
    5,
    false,
    { android: true, androidTv: false, fireTv: false, ios: false, macos: false, windows: false, desktop: false },
  ],
  [
    "Fire TV stick",
    "Mozilla/5.0 (Linux; Android 9; AFTMM Build/PS7242) AppleWebKit/537.36 Chrome/120 Safari/537.36",
    0,
    true,
    { android: true, androidTv: true, fireTv: true, ios: false, macos: false, windows: false, desktop: false },
  ],
  [
    "Fire TV agent without Android",
    "Mozilla/5.0 (FireTV; AFTKA) AppleWebKit/537.36 Silk/120",
    0,
    false,
    { android: false, androidTv: false, fireTv: true, ios: false, macos: false, windows: false, desktop: false },
  ],
  [
    "iPad reporting Macintosh inside the shell",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)",
    5,
    true,
    { android: false, androidTv: false, fireTv: false, ios: true, macos: false, windows: false, desktop: false },
  ],
  [
    "the same iPad in a plain browser",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)",
    5,
    false,
    { android: false, androidTv: false, fireTv: false, ios: false, macos: false, windows: false, desktop: false },
  ],
  [
    "Mac desktop shell",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)",
    0,
    true,
    { android: false, androidTv: false, fireTv: false, ios: false, macos: true, windows: false, desktop: false },
  ],
  [
    "Windows desktop shell",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131 Safari/537.36 Edg/131",
    10,
    true,
    { android: false, androidTv: false, fireTv: false, ios: false, macos: false, windows: true, desktop: true },
  ],
  [
    "this program's Linux shell",
    linuxShell,
    0,
    true,
    { android: false, androidTv: false, fireTv: false, ios: false, macos: false, windows: false, desktop: true },
  ],
  [
    "Linux agent in a plain browser",
    linuxShell,
    0,
    false,
    { android: false, androidTv: false, fireTv: false, ios: false, macos: false, windows: false, desktop: false },
  ],
];

describe("platform tests", () => {
  it.each(table)("%s", (_name, userAgent, touch, shell, expected) => {
    host(userAgent, touch, shell);
    expect({
      android: isAndroid(),
      androidTv: isAndroidTv(),
      fireTv: isFireTv(),
      ios: isIos(),
      macos: isMacos(),
      windows: isWindows(),
      desktop: isDesktopShell(),
    }).toEqual(expected);
    expect(isShellPresent()).toBe(shell);
  });

  it("sees the shell by either of its two window objects", () => {
    removeFakeShell();
    expect(isShellPresent()).toBe(false);
    (window as unknown as { __ORVANE__: object }).__ORVANE__ = {};
    expect(isShellPresent()).toBe(true);
    removeFakeShell();
    (window as unknown as { __ORVANE_INTERNALS__: object }).__ORVANE_INTERNALS__ = {};
    expect(isShellPresent()).toBe(true);
  });

  it("reads the agent text", () => {
    host("Agent/1", 0, true);
    expect(userAgentText()).toBe("Agent/1");
  });
});
