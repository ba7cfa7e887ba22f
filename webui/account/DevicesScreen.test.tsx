import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startBackend, TEST_PASSWORD, type BackendServer } from "../test/backendServer.ts";
import { backendClient } from "../sources/backendClient.ts";
import { DevicesScreen, type DeviceRecord } from "./DevicesScreen.tsx";

let backend: BackendServer;
let email: string;
let accounts = 0;

beforeAll(async () => {
  backend = await startBackend();
}, 30_000);
afterAll(() => backend?.stop());

beforeEach(async () => {
  backendClient.baseURL = backend.url;
  email = `devices${++accounts}@example.com`;
  await backend.createAccount(email);
  await backendClient.collection("users").authWithPassword(email, TEST_PASSWORD);
}, 30_000);

const register = (deviceId: string, name: string) =>
  backendClient.send<DeviceRecord>("/api/native-device-register", {
    method: "POST",
    body: { device_id: deviceId, device_name: name, device_platform: "Linux" },
  });
const devices = () => backendClient.collection("devices").getFullList<DeviceRecord>();
const key = (k: string) => act(() => void fireEvent.keyDown(window, { key: k }));
const button = (name: string | RegExp) => screen.getByRole("button", { name });

describe("the devices screen", () => {
  it("lists the devices not revoked, and moves the highlight with the arrows within the list", async () => {
    await register("aaaa-1111", "Living room");
    await register("bbbb-2222", "Kitchen");
    await register("cccc-3333", "Sold");
    backend.revokeDevice(email, "cccc-3333", "wipe");
    render(<DevicesScreen onBack={vi.fn()} />);

    const rows = await screen.findAllByTestId("device-row");
    expect(rows).toHaveLength(2);
    expect(screen.getByText("(2)")).toBeTruthy();
    expect(screen.queryByText("Sold")).toBeNull();
    expect(screen.getByText(/· aaaa-1111$/).textContent).toMatch(/^Paired \d+\/\d+\/\d{4} · aaaa-1111$/);

    const names = rows.map((row) => row.querySelector("p")!.textContent!);
    await waitFor(() => expect(document.activeElement).toBe(button(`Edit ${names[0]}`)));
    key("ArrowDown");
    expect(document.activeElement).toBe(button(`Edit ${names[1]}`));
    key("ArrowDown");
    expect(document.activeElement).toBe(button(`Edit ${names[1]}`));
    key("ArrowUp");
    key("ArrowUp");
    expect(document.activeElement).toBe(button(`Edit ${names[0]}`));
    key("Enter");
    expect(await screen.findByRole("heading", { name: "Edit Device" })).toBeTruthy();
  });

  // Registration marks a device as seen, so the backend never answers one without a last use.
  it("shows the last use in the page's locale", async () => {
    const device = await register("dddd-4444", "Fresh");
    render(<DevicesScreen onBack={vi.fn()} />);
    await screen.findByTestId("device-row");
    expect(screen.getByText(/^Last used: /).textContent).toBe(`Last used: ${new Date(device.last_seen_at!).toLocaleString()}`);
  });

  it("stores a trimmed name, refuses a blank one and deletes after confirmation", async () => {
    await register("eeee-5555", "Old name");
    render(<DevicesScreen onBack={vi.fn()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Edit Old name" }));
    const input = screen.getByLabelText("Device Name") as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect(screen.getByText("eeee-5555")).toBeTruthy();

    fireEvent.change(input, { target: { value: "   " } });
    expect((button("Save") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.change(input, { target: { value: "  Bedroom  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(await screen.findByText("Bedroom")).toBeTruthy();
    expect((await devices())[0]!.device_name).toBe("Bedroom");

    fireEvent.click(button("Delete Bedroom"));
    expect(screen.getByText("Delete?")).toBeTruthy();
    fireEvent.click(button("Cancel"));
    fireEvent.click(button("Delete Bedroom"));
    fireEvent.click(button("Confirm"));
    expect(await screen.findByText("No paired devices")).toBeTruthy();
    // The screen's own sign-in was that device's, and went with it.
    await expect(devices()).rejects.toMatchObject({ status: 401 });
    await backendClient.collection("users").authWithPassword(email, TEST_PASSWORD);
    expect(await devices()).toEqual([]);
  });

  it("leaves Enter to the button Tab has moved to", async () => {
    await register("ffff-6666", "Den");
    render(<DevicesScreen onBack={vi.fn()} />);
    await waitFor(() => expect(document.activeElement).toBe(button("Edit Den")));
    fireEvent.click(button("Delete Den"));
    const confirm = button("Confirm");
    confirm.focus();
    act(() => void fireEvent.keyDown(confirm, { key: "Enter" }));
    expect(screen.queryByRole("heading", { name: "Edit Device" })).toBeNull();
    button("Edit Den").focus();
    key("Enter");
    expect(await screen.findByRole("heading", { name: "Edit Device" })).toBeTruthy();
  });

  it("shows a failed delete in the error box until dismissed", async () => {
    const device = await register("ffff-6666", "Twice");
    render(<DevicesScreen onBack={vi.fn()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Delete Twice" }));
    await backendClient.collection("devices").delete(device.id);
    fireEvent.click(button("Confirm"));
    expect(await screen.findByRole("alert")).toBeTruthy();
    expect(screen.getByText("Twice")).toBeTruthy();
    fireEvent.click(button("Dismiss"));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
