import { useEffect, useState, type CSSProperties } from "react";
import { isAndroid } from "../native/platform.ts";
import { RootRouter } from "./RootRouter.tsx";

function safeAreaTop(): number {
  const bridge = (window as unknown as { OrvaneAndroidPlayer?: { safeAreaTopCssPx?: () => number } }).OrvaneAndroidPlayer;
  return typeof bridge?.safeAreaTopCssPx === "function" ? Number(bridge.safeAreaTopCssPx()) || 0 : 0;
}

/** On Android handsets the guide header moves below the status bar by the host's inset. */
export function AndroidHandheldWrapper() {
  const [inset, setInset] = useState(safeAreaTop);
  useEffect(() => {
    const onResize = () => setInset(safeAreaTop());
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return (
    <div className="orvane-android-handheld contents" style={{ "--android-safe-area-top": `${inset}px` } as CSSProperties}>
      <RootRouter />
    </div>
  );
}

export function PlatformRoot() {
  return isAndroid() ? <AndroidHandheldWrapper /> : <RootRouter />;
}
