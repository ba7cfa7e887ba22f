import { fireEvent, render, screen } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { backendClient } from "../sources/backendClient.ts";
import { startBackend, TEST_PASSWORD, type BackendServer } from "../test/backendServer.ts";
import { RootRouter } from "./RootRouter.tsx";

let backend: BackendServer;
beforeAll(async () => {
  backend = await startBackend();
  backendClient.baseURL = backend.url;
});
afterAll(() => backend?.stop());

let auth: string | null = null;
function nativeStores() {
  fakeShell.handle("load_native_auth_state", () => auth);
  fakeShell.handle("save_native_auth_state", (args) => ((auth = (args as { value: string }).value), null));
  fakeShell.handle("clear_native_auth_state", () => ((auth = null), null));
  fakeShell.handle("load_device_pairing_state", () => ({ deviceId: null }));
  fakeShell.handle("save_device_pairing_state", () => null);
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe("application root", () => {
  it("goes from the landing page through sign-in to the main application, and back to sign-in on logout", async () => {
    nativeStores();
    await backend.createAccount("root@example.com");
    render(<RootRouter />);
    expect(await screen.findByRole("heading", { name: "Orvane TV", level: 1 })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    type("Email", "root@example.com");
    type("Password", "wrong password");
    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Failed to authenticate.");

    type("Password", TEST_PASSWORD);
    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    // The account shows in the wide sidebar, which the header's menu button opens.
    fireEvent.click(await screen.findByRole("button", { name: "Open menu" }));
    expect(screen.getByText("Signed in as")).toBeTruthy();
    expect(screen.getByText("root@example.com")).toBeTruthy();
    // Signed in for good once the device is registered and the sign-in stored with it.
    await vi.waitFor(() => expect(JSON.parse(auth ?? "{}").registeredDeviceId).toBeTruthy());
    expect(screen.getByText("root@example.com")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Logout" }));
    expect(await screen.findByRole("heading", { name: "Sign In" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(await screen.findByRole("button", { name: "Sign Up" })).toBeTruthy();
  });
});
