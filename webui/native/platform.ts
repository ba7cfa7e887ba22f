// Which host the one front end runs in. The Apple and Windows tests describe the native host, not
// the operating system, so they are false in a plain browser; the Android tests are not.

interface ShellGlobals {
  __ORVANE_INTERNALS__?: unknown;
  __ORVANE__?: unknown;
}

export function userAgentText(): string {
  return typeof navigator === "undefined" ? "" : (navigator.userAgent ?? "");
}

function touchPoints(): number | undefined {
  return typeof navigator === "undefined" ? undefined : navigator.maxTouchPoints;
}

export function isShellPresent(): boolean {
  if (typeof window === "undefined") return false;
  const w = window as unknown as ShellGlobals;
  return Boolean(w.__ORVANE_INTERNALS__ || w.__ORVANE__);
}

export function isAndroid(): boolean {
  return /android/i.test(userAgentText());
}

export function isAndroidTv(): boolean {
  return isAndroid() && (/tv|aft/i.test(userAgentText()) || touchPoints() === 0);
}

export function isFireTv(): boolean {
  return /\baft\w*|\bfire ?tv|amazon/i.test(userAgentText());
}

export function isIos(): boolean {
  if (!isShellPresent() || typeof navigator === "undefined") return false;
  const ua = userAgentText();
  return /iphone|ipad|ipod/i.test(ua) || (/macintosh/i.test(ua) && (touchPoints() ?? 0) > 1);
}

export function isMacos(): boolean {
  return isShellPresent() && !isIos() && /macintosh|mac os x/i.test(userAgentText());
}

export function isWindows(): boolean {
  return isShellPresent() && /windows/i.test(userAgentText());
}

/**
 * Inside the desktop program's own shell: the shell is there and the host is neither an Android
 * nor an Apple one. This build's Linux shell takes every branch that the Windows desktop shell
 * takes (the libmpv live driver, the desktop player, the desktop update install), so callers test
 * this rather than `isWindows`.
 */
export function isDesktopShell(): boolean {
  return isShellPresent() && !isAndroid() && !isIos() && !isMacos();
}
