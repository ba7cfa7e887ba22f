import { afterEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { removeFakeShell } from "../test/fakeShell.ts";
import { openExternally, openInVlc, VLC_REQUIRED_MESSAGE } from "./externalPlayer.ts";

afterEach(() => vi.restoreAllMocks());

describe("external player", () => {
  it("hands streams and local files to open_in_vlc inside the desktop shell", async () => {
    fakeShell.handle("open_in_vlc", () => null);
    expect(await openExternally("http://h/1.mkv", false, "mkv")).toBe(true);
    expect(await openExternally("/data/downloads/Film.mkv", true)).toBe(true);
    expect(fakeShell.calls).toEqual([
      { cmd: "open_in_vlc", args: { target: "http://h/1.mkv", local: false } },
      { cmd: "open_in_vlc", args: { target: "/data/downloads/Film.mkv", local: true } },
    ]);
  });

  it.each([
    ["vlc_not_installed", VLC_REQUIRED_MESSAGE],
    ["launch_failed", "Unable to launch VLC. Please try again."],
    ["invalid_target", "Unable to launch VLC. Please try again."],
  ])("shows the message for %s and answers false", async (code, message) => {
    const shown = vi.spyOn(toast, "error");
    fakeShell.handle("open_in_vlc", () => {
      throw { code, message: code };
    });
    expect(await openInVlc("http://h/1.mkv", false)).toBe(false);
    expect(shown).toHaveBeenCalledWith(message);
  });

  it("answers false for an empty URL without calling anything", async () => {
    expect(await openExternally("")).toBe(false);
    expect(fakeShell.calls).toEqual([]);
  });

  it("opens URLs in a new browsing context outside the shell, but not local files", async () => {
    removeFakeShell();
    const opened = vi.spyOn(window, "open").mockReturnValue(null);
    expect(await openInVlc("/downloads/a.mp4", true)).toBe(false);
    expect(await openInVlc("http://h/a.mp4", false)).toBe(true);
    expect(opened).toHaveBeenCalledWith("http://h/a.mp4", "_blank", "noopener,noreferrer");
  });
});
