import { useEffect } from "react";
import { getNativeLiveDriver } from "../media/nativeLiveDriver.ts";
import type { PreviewMode } from "./guideSession.ts";

/** Keeps the native player in step with the preview: closing the preview stops the native one,
 * and the native full-screen window closing on its own returns the preview to the bar. */
export function useNativePreviewEvents(previewMode: PreviewMode, onPreviewModeChange: (mode: PreviewMode) => void): void {
  const driver = getNativeLiveDriver();
  useEffect(() => {
    if (previewMode === "none") void driver.stopPreview?.();
  }, [previewMode, driver]);

  useEffect(() => {
    const onClosed = () => onPreviewModeChange("bar");
    window.addEventListener("orvane-native-player-closed", onClosed);
    return () => window.removeEventListener("orvane-native-player-closed", onClosed);
  }, [onPreviewModeChange]);
}
