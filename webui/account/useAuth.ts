import { useEffect, useSyncExternalStore } from "react";
import {
  checkDeviceActive,
  forgotPassword,
  listenToAuthChanges,
  login,
  logout,
  oauthLogin,
  resendVerification,
  restoreSession,
  sessionState,
  signup,
  subscribeSession,
  wipeDevice,
} from "./accountSession.ts";

const operations = {
  login,
  oauthLogin,
  signup,
  logout,
  wipeDevice,
  forgotPassword,
  resendVerification,
  refresh: restoreSession,
  checkDeviceActive,
};

// The page restores its session once, however often the root's effects run (strict mode runs
// them twice in development).
let restoreStarted = false;

/** The account session; the root view calls it once, which starts the listener and the restore. */
export function useAuth() {
  const { user, device, loading } = useSyncExternalStore(subscribeSession, sessionState);
  useEffect(() => {
    listenToAuthChanges();
    if (restoreStarted) return;
    restoreStarted = true;
    void restoreSession();
  }, []);
  return { user, device, loading, ...operations };
}
