import { useCallback, useEffect, useState } from "react";
import type { LivePictureInPicture, LivePictureInPictureState } from "./liveControlsStore.ts";

// Page-side hooks of the native live players: picture-in-picture, and the transparency that lets a
// native video surface under the page show through.

export function usePictureInPicture(controller: LivePictureInPicture | null | undefined) {
  const [state, setState] = useState<LivePictureInPictureState>(controller?.state ?? "unavailable");
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!controller) {
      setState("unavailable");
      return;
    }
    return controller.subscribe(setState);
  }, [controller]);

  const onEnter = useCallback(async () => {
    if (!controller || busy || !controller.canEnter) return;
    setBusy(true);
    setState("entering");
    const ok = await controller.enter().catch(() => false);
    setState(ok ? "active" : "available");
    setBusy(false);
  }, [controller, busy]);

  const onExit = useCallback(async () => {
    if (!controller || busy) return;
    setBusy(true);
    setState("exiting");
    const ok = await controller.exit().catch(() => false);
    setState(ok ? "available" : "active");
    setBusy(false);
  }, [controller, busy]);

  return {
    available: Boolean(controller && (controller.canEnter || state === "active")),
    active: state === "active",
    busy,
    state,
    onEnter,
    onExit,
  };
}

export const SURFACE_TRANSPARENT_CLASS = "orvane-native-surface-transparent";
export const FULLSCREEN_TRANSPARENT_CLASS = "orvane-native-fullscreen-transparent";
export const BACKGROUND_TRANSPARENT_CLASS = "orvane-native-surface-background-transparent";

const rootCounts = new Map<string, number>();
const elementCounts = new WeakMap<Element, number>();

function addRootClass(name: string): void {
  const count = (rootCounts.get(name) ?? 0) + 1;
  rootCounts.set(name, count);
  document.documentElement.classList.add(name);
}

function removeRootClass(name: string): void {
  const count = (rootCounts.get(name) ?? 0) - 1;
  if (count > 0) {
    rootCounts.set(name, count);
    return;
  }
  rootCounts.delete(name);
  document.documentElement.classList.remove(name);
}

function ancestorsBelowBody(element: Element): Element[] {
  const list: Element[] = [];
  for (let node = element.parentElement; node && node !== document.body && node !== document.documentElement; node = node.parentElement)
    list.push(node);
  return list;
}

export type NativeSurfaceMode = "preview" | "fullscreen" | null | undefined | false;

export function useNativeSurfaceTransparency(mode: NativeSurfaceMode, element?: Element | null): void {
  useEffect(() => {
    if (!mode) return;
    addRootClass(SURFACE_TRANSPARENT_CLASS);
    if (mode === "fullscreen") addRootClass(FULLSCREEN_TRANSPARENT_CLASS);
    const marked = mode === "preview" && element ? ancestorsBelowBody(element) : [];
    for (const node of marked) {
      elementCounts.set(node, (elementCounts.get(node) ?? 0) + 1);
      node.classList.add(BACKGROUND_TRANSPARENT_CLASS);
    }
    return () => {
      removeRootClass(SURFACE_TRANSPARENT_CLASS);
      if (mode === "fullscreen") removeRootClass(FULLSCREEN_TRANSPARENT_CLASS);
      for (const node of marked) {
        const count = (elementCounts.get(node) ?? 1) - 1;
        if (count > 0) elementCounts.set(node, count);
        else {
          elementCounts.delete(node);
          node.classList.remove(BACKGROUND_TRANSPARENT_CLASS);
        }
      }
    };
  }, [mode, element]);
}
