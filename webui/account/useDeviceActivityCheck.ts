import { useEffect, useRef } from "react";

const CHECK_INTERVAL_MS = 300_000;

/** While enabled: asks every five minutes, when the network returns and when the page shows again. */
export function useDeviceActivityCheck(enabled: boolean, check: () => Promise<unknown>): void {
  const latest = useRef(check);
  latest.current = check;
  useEffect(() => {
    if (!enabled) return;
    const run = () => void latest.current().catch(() => {});
    const onVisibility = () => {
      if (document.visibilityState === "visible") run();
    };
    const timer = setInterval(run, CHECK_INTERVAL_MS);
    window.addEventListener("online", run);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      clearInterval(timer);
      window.removeEventListener("online", run);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [enabled]);
}
