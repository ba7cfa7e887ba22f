import { isDesktopShell, isIos, isMacos } from "../native/platform.ts";
import { createAndroidDriver, type AndroidHost } from "./liveDrivers/androidLiveDriver.ts";
import { AppleLiveDriver } from "./liveDrivers/appleLiveDriver.ts";
import { DesktopLiveDriver } from "./liveDrivers/desktopLiveDriver.ts";
import type { NativeLiveDriver } from "./liveDrivers/liveDriverTypes.ts";
import { createWebFallbackDriver } from "./liveDrivers/webLiveDriver.ts";
import type { ReliabilityEngine } from "./reliabilityRecords.ts";

// The one way the live pages reach a native player: a driver per platform that plays, updates,
// previews and stops channels, owns the controls store of the current attempt, and relays the
// native telemetry and user actions as window events. The desktop shell of this build takes the
// Windows driver ("windows-libmpv"); a page without a native player gets the web fallback.

export * from "./liveDrivers/liveDriverTypes.ts";
export { isAllowedLiveUrl, parseLivePlayReply, parseLiveUpdateReply } from "./liveDrivers/liveReplies.ts";

const androidDrivers = new WeakMap<object, NativeLiveDriver>();
let shellDrivers: { bridge: unknown; drivers: Map<string, NativeLiveDriver> } | null = null;
let webDriver: NativeLiveDriver | null = null;

function shellDriver(id: "macos-avplayer" | "ios-avplayer" | "windows-libmpv"): NativeLiveDriver {
  const bridge = (window as unknown as { __ORVANE_INTERNALS__?: unknown }).__ORVANE_INTERNALS__;
  if (!shellDrivers || shellDrivers.bridge !== bridge) shellDrivers = { bridge, drivers: new Map() };
  let driver = shellDrivers.drivers.get(id);
  if (!driver) shellDrivers.drivers.set(id, (driver = id === "windows-libmpv" ? new DesktopLiveDriver() : new AppleLiveDriver(id)));
  return driver;
}

export function getNativeLiveDriver(): NativeLiveDriver {
  const host = (window as unknown as { OrvaneAndroidPlayer?: AndroidHost }).OrvaneAndroidPlayer;
  if (host && typeof host.playLive === "function") {
    let driver = androidDrivers.get(host);
    if (!driver) androidDrivers.set(host, (driver = createAndroidDriver(host)));
    return driver;
  }
  if (isIos()) return shellDriver("ios-avplayer");
  if (isMacos()) return shellDriver("macos-avplayer");
  if (isDesktopShell()) return shellDriver("windows-libmpv");
  return (webDriver ??= createWebFallbackDriver());
}

export function isAppleLiveDriver(driver: NativeLiveDriver | null | undefined): boolean {
  return driver?.id === "macos-avplayer" || driver?.id === "ios-avplayer";
}

export function isPreviewCapableDriver(driver: NativeLiveDriver | null | undefined): boolean {
  if (!driver) return false;
  if (isAppleLiveDriver(driver)) return true;
  return (driver.id === "android-exoplayer" || driver.id === "windows-libmpv") && typeof driver.previewLive === "function";
}

export function reliabilityEngineOf(driver: NativeLiveDriver | null | undefined): ReliabilityEngine | undefined {
  switch (driver?.id) {
    case "android-exoplayer":
      return "android-exoplayer";
    case "macos-avplayer":
    case "ios-avplayer":
      return "avplayer";
    case "windows-libmpv":
      return "libmpv";
    default:
      return undefined;
  }
}
