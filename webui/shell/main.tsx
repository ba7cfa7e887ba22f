import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BootSplashRemover } from "./BootSplashRemover.tsx";
import { PlatformRoot } from "./PlatformRoot.tsx";
import { AppToaster } from "../ui/index.ts";
import { UpdateProvider } from "./UpdateProvider.tsx";
import "./theme.css";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppToaster>
        <UpdateProvider>
          <BootSplashRemover />
          <PlatformRoot />
        </UpdateProvider>
      </AppToaster>
    </StrictMode>,
  );
}
