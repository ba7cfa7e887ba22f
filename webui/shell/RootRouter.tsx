import { useState } from "react";
import { AuthScreen } from "../account/AuthScreen.tsx";
import { useAuth } from "../account/useAuth.ts";
import { useDeviceActivityCheck } from "../account/useDeviceActivityCheck.ts";
import { GetAppPage } from "./GetAppPage.tsx";
import { MainApp } from "./MainApp.tsx";
import { LoadingScreen } from "../ui/index.ts";

type RootView = "marketing" | "login" | "signup";

/** Session check, signed-in application, landing page or sign-in screens, in that order. */
export function RootRouter() {
  const auth = useAuth();
  // Kept across sign-in and sign-out: after a sign-out the screen chosen last shows again.
  const [view, setView] = useState<RootView>("marketing");
  useDeviceActivityCheck(Boolean(auth.user), auth.checkDeviceActive);

  if (auth.loading) return <LoadingScreen message="Checking session..." showBranding />;
  if (auth.user) {
    return <MainApp onLogout={auth.logout} onWipeDevice={auth.wipeDevice} accountLabel={auth.user.email} />;
  }
  if (view === "marketing") return <GetAppPage onSignIn={() => setView("login")} onSignUp={() => setView("signup")} />;
  return (
    <AuthScreen
      initialView={view}
      onLogin={auth.login}
      onOAuthLogin={auth.oauthLogin}
      onSignup={auth.signup}
      onForgot={auth.forgotPassword}
      onResendVerification={auth.resendVerification}
      onBack={() => setView("marketing")}
    />
  );
}
