import { createRoot } from "react-dom/client";
import "../shell/theme.css";
import { SURFACE_TRANSPARENT_CLASS } from "../media/nativeLiveHooks.ts";
import { OverlayWindowPage } from "./NativeOverlayControls.tsx";

document.documentElement.classList.add(SURFACE_TRANSPARENT_CLASS);
const root = document.getElementById("root");
if (root) createRoot(root).render(<OverlayWindowPage />);
