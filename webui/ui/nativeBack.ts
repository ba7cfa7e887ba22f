import type { MutableRefObject } from "react";

// The native host of a TV or handset build calls the function in this window property when its
// back key is pressed: true means handled, false leaves the key to the host. Whoever replaces the
// function puts the earlier one back.

export type NativeBackHandler = () => boolean;

interface NativeBackWindow {
  __orvaneHandleNativeBack?: NativeBackHandler;
}

/** Installs `handler` and returns the function that restores the kept one, unless replaced since. */
export function replaceNativeBackHandler(handler: NativeBackHandler): () => void {
  const w = window as unknown as NativeBackWindow;
  const kept = w.__orvaneHandleNativeBack;
  w.__orvaneHandleNativeBack = handler;
  return () => {
    if (w.__orvaneHandleNativeBack !== handler) return;
    if (kept === undefined) delete w.__orvaneHandleNativeBack;
    else w.__orvaneHandleNativeBack = kept;
  };
}

/** Where a page lends its back key to the view open inside it: that view answers true when it took the key. */
export type BackHook = MutableRefObject<(() => boolean) | null>;
