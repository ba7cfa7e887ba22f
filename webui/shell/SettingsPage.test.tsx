import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { SettingsPage } from "./SettingsPage.tsx";

const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

describe("settings page", () => {
  it("shows neither Logout nor the shared device card without their operations", () => {
    render(<SettingsPage onBack={() => {}} />);
    expect(screen.queryByRole("button", { name: "Logout" })).toBeNull();
    expect(screen.queryByText("Shared device")).toBeNull();
    expect(screen.getByText("Watch history")).toBeTruthy();
  });

  it("wipes only on the confirmation and hides it again on Cancel", () => {
    const onWipeDevice = vi.fn(async () => {
      throw new Error("Failed to clear native downloads");
    });
    const onLogout = vi.fn();
    render(<SettingsPage onBack={() => {}} onLogout={onLogout} onWipeDevice={onWipeDevice} />);
    expect(screen.getAllByRole("button", { name: "Logout" })).toHaveLength(2);
    press("Sign out & wipe this device");
    expect(onWipeDevice).not.toHaveBeenCalled();
    press("Cancel");
    press("Sign out & wipe this device");
    press("Confirm wipe");
    expect(onWipeDevice).toHaveBeenCalledTimes(1);
  });

  it("clears the device's history without an account and says the account clear waits", async () => {
    localStorage.setItem("orvane_playback_state", "{}");
    render(<SettingsPage onBack={() => {}} />);
    press("Clear all watch history");
    press("Confirm clear all history");
    expect(
      await screen.findByText("History cleared on this device and queued to finish when the account reconnects."),
    ).toBeTruthy();
    expect(localStorage.getItem("orvane_playback_state")).toBeNull();
    expect(screen.queryByRole("button", { name: "Confirm clear all history" })).toBeNull();
  });
});
