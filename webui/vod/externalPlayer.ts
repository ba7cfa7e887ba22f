import { toast } from "sonner";
import { invoke, opener } from "../native/index.ts";
import { isDesktopShell, isIos, isMacos, isShellPresent } from "../native/platform.ts";
import { isBrowserPlayableFormat } from "./playability.ts";

// Hands titles the in-app player cannot take to VLC or to the system's default handler.

export const VLC_REQUIRED_MESSAGE =
  "VLC is required to play this format. Please install VLC media player from videolan.org and try again.";
const VLC_LAUNCH_FAILED_MESSAGE = "Unable to launch VLC. Please try again.";

function errorCode(error: unknown): string | undefined {
  if (error && typeof error === "object" && "code" in error) {
    const code = (error as { code: unknown }).code;
    return typeof code === "string" ? code : undefined;
  }
  return undefined;
}

/** Answers true when the target was handed on to a player or handler outside the app. */
export async function openInVlc(target: string, local: boolean): Promise<boolean> {
  if (isDesktopShell() || isMacos()) {
    try {
      if (isMacos()) {
        await (local ? opener.openPath(target, "VLC") : opener.openUrl(target, "VLC"));
      } else {
        await invoke("open_in_vlc", { target, local });
      }
      return true;
    } catch (error) {
      const vlcMissing = isMacos() || errorCode(error) === "vlc_not_installed";
      toast.error(vlcMissing ? VLC_REQUIRED_MESSAGE : VLC_LAUNCH_FAILED_MESSAGE);
      return false;
    }
  }
  if (isShellPresent()) {
    try {
      await (local ? opener.openPath(target) : opener.openUrl(target));
      return true;
    } catch {
      return false;
    }
  }
  if (local) return false;
  window.open(target, "_blank", "noopener,noreferrer");
  return true;
}

export async function openExternally(url: string, local = false, containerExtension?: string): Promise<boolean> {
  if (!url) return false;
  if (!local && isIos() && !isBrowserPlayableFormat({ container_extension: containerExtension, url })) {
    try {
      return Boolean(await invoke<boolean>("ios_open_vlc", { src: url }));
    } catch (error) {
      console.warn("[native-video] open in VLC failed", error);
      return false;
    }
  }
  return openInVlc(url, local);
}
