import { useEffect, useRef, type RefObject } from "react";
import { toggleNativePause } from "../media/nativeVideo.ts";
import { userAgentText } from "../native/platform.ts";
import { isRemoteBack, isRemoteSelect, remoteDirection } from "./videoPlayerRules.ts";

function isTouchDevice(): boolean {
  const ua = userAgentText();
  if (/android|iphone|ipad|ipod/i.test(ua)) return true;
  return /macintosh/i.test(ua) && (navigator.maxTouchPoints ?? 0) > 1;
}

export interface PlayerKeyState {
  menuOpen: boolean;
  overlayVisible: boolean;
  /** The host's player plays: select pauses it rather than the page's element. */
  nativeMode: boolean;
  seekBy: (seconds: number) => void;
  togglePlay: () => void;
  leave: () => void;
  showOverlay: () => void;
  hideOverlay: () => void;
  closeMenu: () => void;
}

/** Remote keys: the player owns the keyboard while it is open; an open menu keeps up and down for itself. */
export function usePlayerKeys(menuRef: RefObject<HTMLDivElement | null>, state: PlayerKeyState): void {
  const latest = useRef(state);
  latest.current = state;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const s = latest.current;
      const target = event.target instanceof HTMLElement ? event.target : null;
      const handled = () => {
        event.preventDefault();
        event.stopPropagation();
      };
      const direction = remoteDirection(event);
      const menuRoot = menuRef.current;
      if (s.menuOpen && menuRoot && target && menuRoot.contains(target)) {
        if (direction === "up" || direction === "down") {
          handled();
          const buttons = [...menuRoot.querySelectorAll<HTMLButtonElement>("button:not(:disabled)")];
          const at = buttons.indexOf(target as HTMLButtonElement);
          const next = (at + (direction === "down" ? 1 : -1) + buttons.length) % buttons.length;
          buttons[next]?.focus();
          return;
        }
        if (direction) {
          handled();
          s.closeMenu();
          return;
        }
        if (isRemoteSelect(event)) return;
      }
      if (isRemoteSelect(event) && target instanceof HTMLButtonElement) return;
      handled();
      if (isRemoteBack(event)) {
        if (s.menuOpen) s.closeMenu();
        else if (!isTouchDevice() && s.overlayVisible) s.hideOverlay();
        else s.leave();
        return;
      }
      s.showOverlay();
      if (direction === "left") s.seekBy(-10);
      else if (direction === "right") s.seekBy(10);
      else if (direction === "up") s.seekBy(-60);
      else if (direction === "down") s.seekBy(60);
      else if (isRemoteSelect(event)) {
        if (s.nativeMode) void toggleNativePause();
        else s.togglePlay();
      }
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (!isRemoteSelect(event)) return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
    };
  }, [menuRef]);
}
