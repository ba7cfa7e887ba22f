// Installing an offered update: through the shell's updater and a restart on the desktop, through
// the native download and the Android installer on Android, and by opening the package's address
// in a plain browser.

import { invoke, listen, processControl, updater } from "../native/index.ts";
import { isShellPresent } from "../native/platform.ts";
import type { AvailableUpdate } from "./updateCheck.ts";

export type StatusListener = (text: string) => void;

interface AndroidUpdateProgress {
  bytesDownloaded: number;
  bytesTotal: number | null;
}

interface AndroidInstallAnswer {
  ok?: unknown;
  status?: unknown;
  error?: unknown;
}

interface AndroidHostBridge {
  installApk?: (path: string) => string;
}

/** The desktop download's status: the mebibytes received so far, once there are any. */
export function desktopDownloadText(bytes: number): string {
  return bytes > 0 ? `Downloading… ${Math.round(bytes / 1024 / 1024)} MB` : "Downloading…";
}

export function androidDownloadText(progress: AndroidUpdateProgress): string {
  const { bytesDownloaded, bytesTotal } = progress;
  return bytesTotal ? `Downloading ${Math.round((bytesDownloaded / bytesTotal) * 100)}%` : "Downloading…";
}

function parseInstallAnswer(text: unknown): AndroidInstallAnswer {
  try {
    const answer: unknown = JSON.parse(String(text));
    if (typeof answer === "object" && answer !== null) return answer as AndroidInstallAnswer;
  } catch {
    // handled below
  }
  return { ok: false, error: "invalid_response" };
}

async function installOnDesktop(update: AvailableUpdate, onStatus: StatusListener): Promise<void> {
  const handle = await updater.check({ target: update.target });
  if (!handle) throw new Error("No updater artifact found");
  let received = 0;
  await updater.downloadAndInstall(handle.rid, (event) => {
    if (event.event === "Started") {
      onStatus("Downloading…");
    } else if (event.event === "Progress") {
      received += event.data.chunkLength;
      onStatus(desktopDownloadText(received));
    } else if (event.event === "Finished") {
      onStatus("Installing…");
    }
  });
  onStatus("Update installed. Restarting…");
  try {
    await processControl.relaunch();
  } catch {
    onStatus("Update installed. Restart Orvane to finish.");
  }
}

async function installOnAndroid(update: AvailableUpdate, onStatus: StatusListener): Promise<void> {
  let stopListening: (() => void) | undefined;
  try {
    stopListening = await listen<AndroidUpdateProgress>("update:progress", (progress) =>
      onStatus(androidDownloadText(progress)),
    );
  } catch {
    // The download goes on without progress texts.
  }
  try {
    const path = await invoke<string>("download_android_update", {
      url: update.artifact.url,
      sha256: update.artifact.sha256,
    });
    onStatus("Opening installer…");
    const bridge = (window as unknown as { OrvaneAndroidPlayer?: AndroidHostBridge }).OrvaneAndroidPlayer;
    if (typeof bridge?.installApk === "function") {
      const answer = parseInstallAnswer(bridge.installApk(path));
      const permissionRequired = answer.status === "permission_required";
      if (permissionRequired || answer.error === "install_permission_required") {
        onStatus("Enable install permission, then return to Orvane.");
      }
      if (answer.ok !== true) {
        throw new Error(typeof answer.error === "string" && answer.error !== "" ? answer.error : "installer_failed");
      }
      if (!permissionRequired) onStatus("Follow Android prompts to finish install.");
    } else {
      await invoke<null>("install_apk", { path });
      onStatus("Follow Android prompts to finish install.");
    }
  } finally {
    stopListening?.();
  }
}

export async function installUpdate(update: AvailableUpdate, onStatus: StatusListener): Promise<void> {
  if (!isShellPresent()) {
    window.open(update.artifact.url, "_blank", "noopener,noreferrer");
    return;
  }
  if (update.target.startsWith("android")) return installOnAndroid(update, onStatus);
  return installOnDesktop(update, onStatus);
}
