import { useCallback, useEffect, useRef, useState } from "react";
import { currentWindow } from "../native/index.ts";
import { isMacos, isShellPresent } from "../native/platform.ts";

// Full screen and the auto-hiding controls of the film and episode players.

async function enterFullscreen(): Promise<void> {
  if (isShellPresent()) {
    try {
      await currentWindow.setDecorations(false);
      if (isMacos()) {
        await currentWindow.setSimpleFullscreen(true).catch(() => currentWindow.setFullscreen(true));
      } else {
        await currentWindow.setFullscreen(true);
      }
      return;
    } catch {
      // The window interface is not usable here; the document's own full screen stands in.
    }
  }
  if (!document.fullscreenElement) await document.documentElement.requestFullscreen?.().catch(() => {});
}

async function leaveFullscreen(): Promise<void> {
  if (isShellPresent()) {
    await currentWindow.setFullscreen(false).catch(() => {});
    await currentWindow.setSimpleFullscreen(false).catch(() => {});
    await currentWindow.setDecorations(true).catch(() => {});
    return;
  }
  if (document.fullscreenElement) await document.exitFullscreen?.().catch(() => {});
}

export function useImmersiveFullscreen(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    void enterFullscreen();
    return () => void leaveFullscreen();
  }, [active]);
}

export function useOverlayVisibility(duration = 2500): {
  visible: boolean;
  showOverlay: () => void;
  hideOverlay: () => void;
} {
  const [visible, setVisible] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const hideOverlay = useCallback(() => {
    clearTimeout(timer.current);
    setVisible(false);
  }, []);
  const showOverlay = useCallback(() => {
    clearTimeout(timer.current);
    setVisible(true);
    timer.current = setTimeout(() => setVisible(false), duration);
  }, [duration]);
  useEffect(() => () => clearTimeout(timer.current), []);
  return { visible, showOverlay, hideOverlay };
}
