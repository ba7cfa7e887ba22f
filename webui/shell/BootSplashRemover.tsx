import { useEffect } from "react";
import { removeBootSplashWhenReady } from "./bootSplash.ts";

export function BootSplashRemover(): null {
  useEffect(() => removeBootSplashWhenReady(), []);
  return null;
}
