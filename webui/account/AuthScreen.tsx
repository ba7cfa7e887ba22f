import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { Button } from "../ui/index.ts";
import { errorMessage, signInFailureText } from "./authFailureText.ts";
import { OAuthButtons } from "./OAuthButtons.tsx";

export type AuthView = "login" | "signup" | "forgot" | "verify";

export interface AuthScreenProps {
  onLogin: (email: string, password: string) => Promise<void>;
  onSignup: (email: string, password: string) => Promise<void>;
  onOAuthLogin: (provider: string) => Promise<void>;
  onForgot: (email: string) => Promise<void>;
  onResendVerification: (email: string) => Promise<void>;
  initialView?: "login" | "signup";
  onBack?: () => void;
}

const headings: Record<AuthView, [string, (email: string) => string]> = {
  login: ["Sign In", () => "Enter your email and password to access your playlists"],
  signup: ["Create Account", () => "Sign up to manage your IPTV playlists"],
  forgot: ["Reset Password", () => "Enter your email to receive a password reset link"],
  verify: ["Check your email", (email) => `We sent a verification link to ${email}`],
};

const inputClass =
  "focusable h-11 w-full rounded-lg border border-white/15 bg-[#0a0e1a] px-3 text-white placeholder:text-zinc-500";
const linkClass = "focusable font-medium text-blue-400 hover:text-blue-300";

function Field({
  label,
  type,
  value,
  onChange,
  placeholder,
  autoComplete,
}: {
  label: string;
  type: "email" | "password";
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  autoComplete: string;
}) {
  return (
    <label className="flex flex-col gap-1.5 text-sm font-medium text-zinc-300">
      {label}
      <input
        className={inputClass}
        type={type}
        required
        value={value}
        placeholder={placeholder}
        autoComplete={autoComplete}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}

function LinkButton({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={linkClass} onClick={onClick}>
      {children}
    </button>
  );
}

export function AuthScreen({
  onLogin,
  onSignup,
  onOAuthLogin,
  onForgot,
  onResendVerification,
  initialView = "login",
  onBack,
}: AuthScreenProps) {
  const [view, setView] = useState<AuthView>(initialView);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirmPassword, setConfirmPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!onBack) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onBack();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onBack]);

  const switchTo = (next: AuthView) => {
    setError(null);
    setInfo(null);
    setEmail("");
    setPassword("");
    setConfirmPassword("");
    setView(next);
  };

  // Runs one request with the screen busy; `failed` turns its failure into the error box's text.
  const attempt = async (run: () => Promise<void>, failed: (error: unknown) => string) => {
    setBusy(true);
    try {
      await run();
    } catch (caught) {
      setError(failed(caught));
    } finally {
      setBusy(false);
    }
  };

  const submitLogin = (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    void attempt(
      () => onLogin(email, password),
      (e) => signInFailureText(e, "Failed to login. Check your credentials."),
    );
  };

  const submitSignup = (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    if (password.length < 8) {
      setError("Password must be at least 8 characters");
      return;
    }
    if (password !== confirmPassword) {
      setError("Passwords do not match");
      return;
    }
    void attempt(
      async () => {
        await onSignup(email, password);
        setPassword("");
        setConfirmPassword("");
        setView("verify");
      },
      (e) => signInFailureText(e, "Failed to create account."),
    );
  };

  const submitForgot = (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setInfo(null);
    void attempt(
      async () => {
        await onForgot(email);
        setInfo("Password reset email sent. Check your inbox.");
      },
      (e) => errorMessage(e, "Failed to send reset email."),
    );
  };

  const resend = () => {
    setError(null);
    setInfo(null);
    void attempt(
      async () => {
        await onResendVerification(email);
        setInfo("Verification email resent. Check your inbox.");
      },
      (e) => errorMessage(e, "Failed to resend verification email."),
    );
  };

  const oauth = (provider: string) => {
    setError(null);
    void attempt(
      () => onOAuthLogin(provider),
      (e) => errorMessage(e, `Failed to sign in with ${provider}.`),
    );
  };

  const emailField = (
    <Field label="Email" type="email" value={email} onChange={setEmail} placeholder="you@example.com" autoComplete="email" />
  );
  const [title, subtitle] = headings[view];

  return (
    <div className="flex min-h-screen w-full flex-col items-center justify-center bg-[#0a0e1a] px-4 py-10 text-white">
      <div className="flex w-full max-w-md flex-col gap-6">
        {onBack ? (
          <Button type="button" variant="ghost" className="self-start text-zinc-300" onClick={onBack}>
            ← Back
          </Button>
        ) : null}
        <div className="flex flex-col items-center gap-3 text-center">
          <img src="/logo.svg" alt="Orvane TV" className="h-16 w-auto" />
          <h1 className="m-0 text-3xl font-bold">{title}</h1>
          <p className="m-0 text-zinc-400">{subtitle(email)}</p>
        </div>
        <div className="flex flex-col gap-4 rounded-2xl border border-white/10 bg-[#111827]/80 p-6 shadow-2xl shadow-black/40">
          {error ? (
            <div role="alert" className="rounded-lg border border-red-500/40 bg-red-950/40 px-3 py-2 text-sm text-red-200">
              {error}
            </div>
          ) : null}
          {info ? (
            <div role="status" className="rounded-lg border border-emerald-500/40 bg-emerald-950/40 px-3 py-2 text-sm text-emerald-200">
              {info}
            </div>
          ) : null}

          {view === "login" ? (
            <form className="flex flex-col gap-4" onSubmit={submitLogin}>
              {emailField}
              <Field label="Password" type="password" value={password} onChange={setPassword} placeholder="••••••••" autoComplete="current-password" />
              <Button type="submit" className="w-full" disabled={busy}>
                {busy ? "Signing in..." : "Sign In"}
              </Button>
              <OAuthButtons loading={busy} onLogin={oauth} />
              {error ? (
                <LinkButton
                  onClick={() => {
                    setError(null);
                    setInfo(null);
                    setView("verify");
                  }}
                >
                  Need to verify your email?
                </LinkButton>
              ) : null}
            </form>
          ) : null}

          {view === "signup" ? (
            <form className="flex flex-col gap-4" onSubmit={submitSignup}>
              {emailField}
              <Field label="Password" type="password" value={password} onChange={setPassword} placeholder="••••••••" autoComplete="new-password" />
              <Field label="Confirm Password" type="password" value={confirmPassword} onChange={setConfirmPassword} placeholder="••••••••" autoComplete="new-password" />
              <Button type="submit" className="w-full" disabled={busy}>
                {busy ? "Creating account..." : "Sign Up"}
              </Button>
              <OAuthButtons loading={busy} onLogin={oauth} />
            </form>
          ) : null}

          {view === "forgot" ? (
            <form className="flex flex-col gap-4" onSubmit={submitForgot}>
              {emailField}
              <Button type="submit" className="w-full" disabled={busy}>
                {busy ? "Sending..." : "Send Reset Link"}
              </Button>
            </form>
          ) : null}

          {view === "verify" ? (
            <div className="flex flex-col gap-4 text-sm text-zinc-300">
              <p className="m-0">
                Check your inbox, including spam, junk, or promotions folders, then open the verification link.
              </p>
              <Button type="button" variant="secondary" className="w-full" disabled={busy} onClick={resend}>
                {busy ? "Sending..." : "Resend verification email"}
              </Button>
              <div className="flex justify-between">
                <LinkButton onClick={() => switchTo("signup")}>Change email</LinkButton>
                <LinkButton onClick={() => switchTo("login")}>Back to sign in</LinkButton>
              </div>
            </div>
          ) : null}
        </div>

        <div className="flex flex-col items-center gap-2 text-sm text-zinc-400">
          {view === "login" ? (
            <>
              <p className="m-0">
                Don't have an account? <LinkButton onClick={() => switchTo("signup")}>Sign up</LinkButton>
              </p>
              <LinkButton onClick={() => switchTo("forgot")}>Forgot password?</LinkButton>
            </>
          ) : null}
          {view === "signup" ? (
            <p className="m-0">
              Already have an account? <LinkButton onClick={() => switchTo("login")}>Sign in</LinkButton>
            </p>
          ) : null}
          {view === "forgot" ? (
            <p className="m-0">
              Remember your password? <LinkButton onClick={() => switchTo("login")}>Sign in</LinkButton>
            </p>
          ) : null}
        </div>
      </div>
    </div>
  );
}
