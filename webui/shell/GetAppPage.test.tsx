import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { GetAppPage } from "./GetAppPage.tsx";

describe("get-app page", () => {
  it.each([
    [{ onSignIn: () => {} }, ["Sign In"] as string[]],
    [{}, [] as string[]],
  ])("shows the buttons of the operations it is given", (props, buttons) => {
    render(<GetAppPage {...props} />);
    for (const name of ["Sign In", "Sign Up"]) {
      expect(screen.queryByRole("button", { name }) !== null).toBe(buttons.includes(name));
    }
  });

  it("offers an action only on the web portal card and logs a browser that does not open", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fakeShell.handle("plugin:opener|open_url", () => {
      throw "not allowed";
    });
    render(<GetAppPage />);
    for (const name of ["macOS", "Windows", "iOS", "Android", "Android TV"]) {
      const card = screen.getByRole("heading", { name, level: 3 }).closest("article")!;
      expect(within(card as HTMLElement).queryByRole("button")).toBeNull();
    }
    fireEvent.click(screen.getByRole("button", { name: "Open Web portal" }));
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith("Failed to open system browser", "not allowed"));
    expect(fakeShell.calls.at(-1)).toEqual({ cmd: "plugin:opener|open_url", args: { url: __ORVANE_PRODUCT_URL__, with: undefined } });
  });

  it("opens the legal pages of the product's site in the system browser", () => {
    fakeShell.handle("plugin:opener|open_url", () => null);
    render(<GetAppPage />);
    fireEvent.click(screen.getByRole("link", { name: "Terms of Service" }));
    expect(fakeShell.calls.at(-1)?.args).toEqual({ url: `${__ORVANE_PRODUCT_URL__}/terms`, with: undefined });
  });

  it("shows the year of the current date in the footer", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2031-01-01T00:00:00Z"));
    render(<GetAppPage />);
    expect(screen.getByText("© 2031 Orvane TV")).toBeTruthy();
  });
});
