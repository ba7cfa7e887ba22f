import { afterEach, describe, expect, it, vi } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import type { AvailableUpdate } from "./updateCheck.ts";
import { androidDownloadText, desktopDownloadText, installUpdate } from "./updateInstall.ts";

const MiB = 1024 * 1024;

const desktopUpdate: AvailableUpdate = {
  version: "0.19.0",
  currentVersion: "0.18.1",
  target: "linux-x86_64",
  artifact: { url: "https://orvane.tv/downloads/orvane_0.19.0_linux-x86_64.tar.gz", signature: "c2ln" },
};
const androidUpdate: AvailableUpdate = {
  ...desktopUpdate,
  target: "androidtv-arm64",
  artifact: { url: "https://orvane.tv/downloads/orvane.apk", sha256: "ab".repeat(32) },
};

async function statusesOf(update: AvailableUpdate): Promise<{ statuses: string[]; error?: unknown }> {
  const statuses: string[] = [];
  try {
    await installUpdate(update, (text) => statuses.push(text));
    return { statuses };
  } catch (error) {
    return { statuses, error };
  }
}

describe("status texts", () => {
  it.each([
    [0, "Downloading…"],
    [MiB / 2 - 1, "Downloading… 0 MB"],
    [MiB / 2, "Downloading… 1 MB"],
    [25 * MiB + 100, "Downloading… 25 MB"],
  ])("desktop download of %i bytes reads %s", (bytes, text) => {
    expect(desktopDownloadText(bytes)).toBe(text);
  });

  it.each([
    [{ bytesDownloaded: 1, bytesTotal: 3 }, "Downloading 33%"],
    [{ bytesDownloaded: 5, bytesTotal: 1000 }, "Downloading 1%"],
    [{ bytesDownloaded: 10, bytesTotal: 0 }, "Downloading…"],
    [{ bytesDownloaded: 10, bytesTotal: null }, "Downloading…"],
  ])("Android download %o reads %s", (progress, text) => {
    expect(androidDownloadText(progress)).toBe(text);
  });
});

describe("installUpdate on the desktop", () => {
  function serveUpdater(restart: () => unknown = () => null) {
    fakeShell.handle("plugin:updater|check", () => ({ rid: 4, version: "0.19.0", currentVersion: "0.18.1" }));
    fakeShell.handle("plugin:updater|download_and_install", (args) => {
      const { onEvent } = args as { onEvent: string };
      fakeShell.emit(onEvent, { event: "Started", data: { contentLength: 3 * MiB } });
      fakeShell.emit(onEvent, { event: "Progress", data: { chunkLength: MiB } });
      fakeShell.emit(onEvent, { event: "Progress", data: { chunkLength: 2 * MiB } });
      fakeShell.emit(onEvent, { event: "Finished" });
      return null;
    });
    fakeShell.handle("plugin:process|restart", restart);
  }

  it("downloads, installs and restarts", async () => {
    serveUpdater();
    expect(await statusesOf(desktopUpdate)).toEqual({
      statuses: ["Downloading…", "Downloading… 1 MB", "Downloading… 3 MB", "Installing…", "Update installed. Restarting…"],
    });
    const calls = fakeShell.calls.map(({ cmd, args }) => [cmd, args]);
    expect(calls[0]).toEqual(["plugin:updater|check", { target: "linux-x86_64" }]);
    expect(calls[1]).toEqual(["plugin:updater|download_and_install", { onEvent: expect.stringMatching(/^updater:\/\/download\//), rid: 4 }]);
    expect(calls[2]?.[0]).toBe("plugin:process|restart");
    // The download's channel is not listened to any longer.
    expect(fakeShell.listenerCount(String((calls[1]?.[1] as { onEvent: string }).onEvent))).toBe(0);
  });

  it("asks for a manual restart when the restart fails", async () => {
    serveUpdater(() => {
      throw "cannot restart";
    });
    const { statuses } = await statusesOf(desktopUpdate);
    expect(statuses.slice(-2)).toEqual(["Update installed. Restarting…", "Update installed. Restart Orvane to finish."]);
  });

  it("fails without an update handle, and with the updater's own error", async () => {
    fakeShell.handle("plugin:updater|check", () => null);
    expect((await statusesOf(desktopUpdate)).error).toEqual(new Error("No updater artifact found"));
    serveUpdater();
    fakeShell.handle("plugin:updater|download_and_install", () => {
      throw "the update package's signature does not verify: InvalidSignature";
    });
    expect((await statusesOf(desktopUpdate)).error).toBe("the update package's signature does not verify: InvalidSignature");
  });
});

describe("installUpdate on Android", () => {
  afterEach(() => {
    delete (window as unknown as { OrvaneAndroidPlayer?: unknown }).OrvaneAndroidPlayer;
  });

  function serveDownload() {
    fakeShell.handle("download_android_update", () => {
      fakeShell.emit("update:progress", { bytesDownloaded: 50, bytesTotal: 100 });
      return "/data/update.apk";
    });
  }

  it("downloads with progress and hands the APK to install_apk without the host bridge", async () => {
    serveDownload();
    fakeShell.handle("install_apk", () => null);
    expect(await statusesOf(androidUpdate)).toEqual({
      statuses: ["Downloading 50%", "Opening installer…", "Follow Android prompts to finish install."],
    });
    expect(fakeShell.calls[0]).toEqual({
      cmd: "download_android_update",
      args: { url: androidUpdate.artifact.url, sha256: androidUpdate.artifact.sha256 },
    });
    expect(fakeShell.calls[1]).toEqual({ cmd: "install_apk", args: { path: "/data/update.apk" } });
    expect(fakeShell.listenerCount("update:progress")).toBe(0);
  });

  const answers: [string, string, string[], string | undefined][] = [
    ["started", '{"ok":true,"status":"started"}', ["Follow Android prompts to finish install."], undefined],
    ["permission needed", '{"ok":true,"status":"permission_required"}', ["Enable install permission, then return to Orvane."], undefined],
    ["permission refused", '{"ok":false,"error":"install_permission_required"}', ["Enable install permission, then return to Orvane."], "install_permission_required"],
    ["failed without a reason", '{"ok":false}', [], "installer_failed"],
    ["not JSON", "nope", [], "invalid_response"],
  ];
  it.each(answers)("follows the host bridge's answer: %s", async (_name, answer, after, error) => {
    serveDownload();
    const installApk = vi.fn(() => answer);
    (window as unknown as { OrvaneAndroidPlayer: unknown }).OrvaneAndroidPlayer = { installApk };
    const result = await statusesOf(androidUpdate);
    expect(installApk).toHaveBeenCalledWith("/data/update.apk");
    expect(result.statuses).toEqual(["Downloading 50%", "Opening installer…", ...after]);
    expect(result.error).toEqual(error === undefined ? undefined : new Error(error));
  });

  it("stops listening when the download fails, and fails with its text", async () => {
    fakeShell.handle("download_android_update", () => {
      throw "APK checksum mismatch";
    });
    expect((await statusesOf(androidUpdate)).error).toBe("APK checksum mismatch");
    expect(fakeShell.listenerCount("update:progress")).toBe(0);
  });
});

describe("installUpdate in a browser", () => {
  it("opens the package's address in a new browsing context", async () => {
    removeFakeShell();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    expect(await statusesOf(desktopUpdate)).toEqual({ statuses: [] });
    expect(open).toHaveBeenCalledWith(desktopUpdate.artifact.url, "_blank", "noopener,noreferrer");
    open.mockRestore();
  });
});
