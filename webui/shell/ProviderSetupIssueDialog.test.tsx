import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { isSourceEnabledOnDevice } from "../sources/deviceSourceSwitch.ts";
import { ProviderSetupIssueDialog, type ProviderSetupIssue } from "./ProviderSetupIssueDialog.tsx";

const xtream: ProviderSetupIssue = { playlistId: "p1", playlistName: "Home", playlistType: "xstream", message: "HTTP 401" };
const m3u: ProviderSetupIssue = { playlistId: "p2", playlistName: "Lan", playlistType: "m3u", message: "Cannot reach host" };

describe("provider setup issue dialog", () => {
  it("shows a set of failures once, again only when a message changes, and disables a source on this device", async () => {
    const onOpenChange = vi.fn();
    const onChanged = vi.fn(async () => {});
    const view = (issues: ProviderSetupIssue[]) => (
      <ProviderSetupIssueDialog issues={issues} userId="u1" onChanged={onChanged} onOpenChange={onOpenChange} />
    );
    const { rerender } = render(view([xtream, m3u]));
    expect(screen.getByText("Home: Xstream sign-in failed. Check server URL, username, password, or network.")).toBeTruthy();
    expect(screen.getByText("HTTP 401")).toBeTruthy();
    expect(screen.getByText("Lan: Cannot reach host")).toBeTruthy();
    // Each reason shows once: the summary of a playlist already carries its message.
    expect(screen.queryAllByText(/Cannot reach host/)).toHaveLength(1);
    expect(onOpenChange).toHaveBeenLastCalledWith(true);

    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(screen.queryByText("Provider setup issue")).toBeNull();
    rerender(view([{ ...xtream }, { ...m3u }]));
    expect(screen.queryByText("Provider setup issue")).toBeNull();

    rerender(view([xtream, { ...m3u, message: "timed out" }]));
    fireEvent.click(screen.getByRole("button", { name: "Disable Lan on this device" }));
    await vi.waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(isSourceEnabledOnDevice("p2", "u1")).toBe(false);
    expect(screen.getByText("Provider setup issue")).toBeTruthy();
    rerender(view([]));
    expect(screen.queryByText("Provider setup issue")).toBeNull();
    expect(onOpenChange).toHaveBeenLastCalledWith(false);
  });
});
