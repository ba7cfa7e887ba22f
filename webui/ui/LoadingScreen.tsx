import { APP_VERSION } from "../native/version.ts";
import { joinClassNames } from "./joinClassNames.ts";
import { LogoMark } from "./LogoMark.tsx";

// The boot splash's backdrop, so that replacing the splash with this screen shows no seam.
const backdrop = {
  backgroundImage:
    "radial-gradient(circle at 50% 20%, rgba(37, 99, 235, 0.22), transparent 34%), linear-gradient(135deg, #0a0e1a 0%, #0d1224 48%, #111118 100%)",
};
const grid = {
  backgroundImage:
    "linear-gradient(rgba(255, 255, 255, 0.05) 1px, transparent 1px), linear-gradient(90deg, rgba(255, 255, 255, 0.05) 1px, transparent 1px)",
  backgroundSize: "48px 48px",
};

export interface LoadingScreenProps {
  message?: string;
  className?: string;
  showBranding?: boolean;
}

export function LoadingScreen({ message = "Loading...", className, showBranding = true }: LoadingScreenProps) {
  return (
    <div
      className={joinClassNames(
        "relative flex h-screen w-screen items-center justify-center overflow-hidden bg-[#0a0e1a] text-white",
        className,
      )}
      style={backdrop}
    >
      <div aria-hidden="true" className="pointer-events-none absolute inset-0 opacity-25" style={grid} />
      <div className="relative z-10 flex flex-col items-center gap-5">
        {showBranding ? (
          <div className="flex flex-col items-center gap-4 rounded-3xl border border-white/10 bg-white/[0.04] px-8 py-7 text-center shadow-2xl shadow-blue-950/40 backdrop-blur-sm">
            <div role="img" aria-label="Orvane logo">
              <LogoMark size="xl" />
            </div>
            <h1 className="m-0 text-4xl font-bold md:text-5xl">Orvane TV</h1>
            <p className="m-0 text-xs font-bold uppercase tracking-[0.32em] text-blue-200/80">Version {APP_VERSION}</p>
          </div>
        ) : null}
        <div
          className={joinClassNames(
            "flex items-center gap-3 text-zinc-300",
            showBranding
              ? "text-lg"
              : "rounded-full border border-white/10 bg-white/[0.04] px-5 py-3 text-base shadow-xl shadow-blue-950/30 backdrop-blur-sm",
          )}
        >
          <span className="h-3 w-3 animate-pulse rounded-full bg-blue-400 shadow-[0_0_20px_rgba(96,165,250,0.9)]" />
          <span>{message}</span>
        </div>
      </div>
    </div>
  );
}
