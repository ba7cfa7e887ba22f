import { invoke } from "../native/index.ts";
import { isIos, isMacos } from "../native/platform.ts";
import { needsStreamProxy, prepareStreamProxy, releaseStreamProxy } from "./streamProxy.ts";

// The native film and episode players of the other hosts of this front end. The desktop
// program has none: its driver is "web-video", which plays nothing and leaves every title to
// the page.

export interface NativeVideoPlaybackRequest {
  src: string;
  title: string;
  mediaType: string;
  subtitle?: string;
  metadata: string[];
  poster?: string;
  resumePosition: number;
}

export interface NativePlayAnswer {
  handled: boolean;
  attemptId?: string;
}

export interface NativeVideoDriver {
  id: "android-exoplayer" | "ios-avplayer" | "macos-avplayer" | "web-video";
  canPlayVideo: boolean;
  accepts(url: string): boolean;
  play(request: NativeVideoPlaybackRequest): Promise<NativePlayAnswer>;
}

interface AndroidPlayerBridge {
  playVideo?: (requestJson: string) => string;
}

const androidBridge = (): AndroidPlayerBridge | undefined =>
  (window as unknown as { OrvaneAndroidPlayer?: AndroidPlayerBridge }).OrvaneAndroidPlayer;

const IOS_REFUSED_EXTENSIONS = /\.(avi|flv|mkv|webm|wmv)$/i;

function urlPath(url: string): string | undefined {
  try {
    return new URL(url).pathname;
  } catch {
    return undefined;
  }
}

export function chooseNativeVideoDriver(): NativeVideoDriver {
  const bridge = androidBridge();
  if (typeof bridge?.playVideo === "function") {
    const playVideo = bridge.playVideo.bind(bridge);
    return {
      id: "android-exoplayer",
      canPlayVideo: true,
      accepts: () => true,
      play: async (request) => {
        try {
          const answer = JSON.parse(playVideo(JSON.stringify(request))) as { ok?: unknown; attemptId?: unknown };
          const attemptId = typeof answer.attemptId === "string" ? answer.attemptId.trim() : "";
          return { handled: answer.ok === true, ...(attemptId ? { attemptId } : {}) };
        } catch {
          return { handled: false };
        }
      },
    };
  }
  if (isIos()) {
    return {
      id: "ios-avplayer",
      canPlayVideo: true,
      accepts: (url) => /^https?:/i.test(url) && !IOS_REFUSED_EXTENSIONS.test(urlPath(url) ?? ""),
      play: async (request) => ({ handled: await playNativeVideo(request, "ios_native_play_video") }),
    };
  }
  if (isMacos()) {
    return {
      id: "macos-avplayer",
      canPlayVideo: true,
      accepts: (url) => /^(https?|asset):/i.test(url),
      play: async (request) => ({ handled: await playNativeVideo(request, "macos_native_play_video") }),
    };
  }
  return { id: "web-video", canPlayVideo: false, accepts: () => false, play: async () => ({ handled: false }) };
}

let nativeProxyId: string | undefined;
const runningPlays = new Map<string, Promise<boolean>>();

export async function releaseNativeProxy(): Promise<void> {
  const id = nativeProxyId;
  nativeProxyId = undefined;
  if (!id) return;
  try {
    await releaseStreamProxy(id);
  } catch (error) {
    console.warn("[native-video] release proxy failed", error);
  }
}

export function playNativeVideo(request: NativeVideoPlaybackRequest, command: string): Promise<boolean> {
  const key = `${command}\n${request.src}`;
  const running = runningPlays.get(key);
  if (running) return running;
  const play = (async () => {
    await releaseNativeProxy();
    let proxyId: string | undefined;
    try {
      let src = request.src;
      if (needsStreamProxy(src)) {
        const handle = await prepareStreamProxy(src);
        if (handle) {
          proxyId = nativeProxyId = handle.id;
          src = handle.url;
        }
      }
      const handled = Boolean(await invoke<boolean>(command, { request: { ...request, src } }));
      if (!handled && proxyId) await releaseNativeProxy();
      return handled;
    } catch (error) {
      if (proxyId) await releaseNativeProxy();
      console.warn(`[native-video] ${command} failed`, error);
      return false;
    }
  })().finally(() => runningPlays.delete(key));
  runningPlays.set(key, play);
  return play;
}

async function appleCommand(suffix: string, warning: string): Promise<void> {
  const command = isIos() ? `ios_native_${suffix}` : isMacos() ? `macos_native_${suffix}` : undefined;
  if (!command) return;
  try {
    await invoke(command);
  } catch (error) {
    console.warn(warning, error);
  }
}

export const closeNativeVideo = () => appleCommand("close_video", "[native-video] close native video failed");
export const toggleNativePause = () => appleCommand("toggle_pause", "[native-video] toggle native pause failed");
