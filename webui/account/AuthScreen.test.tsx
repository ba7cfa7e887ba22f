import { fireEvent, render, screen } from "@testing-library/react";
import { ClientResponseError } from "pocketbase";
import { describe, expect, it, vi } from "vitest";
import { AuthScreen, type AuthScreenProps } from "./AuthScreen.tsx";

function renderScreen(overrides: Partial<AuthScreenProps> = {}) {
  const props: AuthScreenProps = {
    onLogin: vi.fn(async () => {}),
    onSignup: vi.fn(async () => {}),
    onOAuthLogin: vi.fn(async () => {}),
    onForgot: vi.fn(async () => {}),
    onResendVerification: vi.fn(async () => {}),
    ...overrides,
  };
  render(<AuthScreen {...props} />);
  return props;
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

describe("sign-up form", () => {
  it.each([
    ["1234567", "1234567", "Password must be at least 8 characters"],
    ["12345678", "12345679", "Passwords do not match"],
  ])("refuses password %s with confirmation %s before sending anything", (password, confirmation, message) => {
    const props = renderScreen({ initialView: "signup" });
    type("Email", "ann@example.com");
    type("Password", password);
    type("Confirm Password", confirmation);
    press("Sign Up");
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(props.onSignup).not.toHaveBeenCalled();
  });

  it("names the address entered in the verify view after signing up, and resends to it", async () => {
    const props = renderScreen({ initialView: "signup" });
    type("Email", "ann@example.com");
    type("Password", "12345678");
    type("Confirm Password", "12345678");
    press("Sign Up");
    expect(await screen.findByText("We sent a verification link to ann@example.com")).toBeTruthy();
    expect(props.onSignup).toHaveBeenCalledWith("ann@example.com", "12345678");
    press("Resend verification email");
    expect(await screen.findByText("Verification email resent. Check your inbox.")).toBeTruthy();
    expect(props.onResendVerification).toHaveBeenCalledWith("ann@example.com");
  });
});

describe("sign-in form", () => {
  it("shows the backend's first field message, and offers the verify view only while an error shows", async () => {
    const failure = new ClientResponseError({
      status: 400,
      data: { message: "Failed to authenticate.", data: { identity: { code: "x", message: "Enter a valid email." } } },
    });
    const onLogin = vi.fn(async () => {
      throw failure;
    });
    renderScreen({ onLogin });
    expect(screen.queryByText("Need to verify your email?")).toBeNull();
    type("Email", "ann@example.com");
    type("Password", "secret");
    press("Sign In");
    expect((await screen.findByRole("alert")).textContent).toBe("Enter a valid email.");
    press("Need to verify your email?");
    expect(screen.getByText("We sent a verification link to ann@example.com")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    [new Error("Please verify your email address before signing in."), "Please verify your email address before signing in."],
    ["plain text", "Failed to login. Check your credentials."],
  ])("shows %s as %s", async (thrown, text) => {
    renderScreen({
      onLogin: async () => {
        throw thrown;
      },
    });
    type("Email", "ann@example.com");
    type("Password", "secret");
    press("Sign In");
    expect((await screen.findByRole("alert")).textContent).toBe(text);
  });

  it("names the provider whose sign-in failed without a message", async () => {
    renderScreen({
      onOAuthLogin: async () => {
        throw {};
      },
    });
    press("Continue with Apple");
    expect((await screen.findByRole("alert")).textContent).toBe("Failed to sign in with apple.");
  });
});

describe("views", () => {
  it("resets the fields on footer links, sends reset requests and leaves on Escape", async () => {
    const onBack = vi.fn();
    const props = renderScreen({ onBack });
    type("Email", "ann@example.com");
    press("Forgot password?");
    expect(screen.getByRole("heading", { name: "Reset Password" })).toBeTruthy();
    expect((screen.getByLabelText("Email") as HTMLInputElement).value).toBe("");
    type("Email", "bob@example.com");
    press("Send Reset Link");
    expect(await screen.findByText("Password reset email sent. Check your inbox.")).toBeTruthy();
    expect(props.onForgot).toHaveBeenCalledWith("bob@example.com");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onBack).toHaveBeenCalledTimes(1);
  });
});
