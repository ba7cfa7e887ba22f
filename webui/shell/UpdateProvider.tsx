// The self-update around the whole front end: one check at start, a manual check for the About
// page, and the dialog that offers and installs what a check found.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { UpdateDialog } from "./UpdateDialog.tsx";
import {
  checkForUpdate,
  rememberDismissedVersion,
  type AvailableUpdate,
  type CheckOptions,
  type UpdateCheckResult,
} from "./updateCheck.ts";
import { installUpdate, type StatusListener } from "./updateInstall.ts";
import { UpdateContext, type ManualCheckStatus, type UpdateContextValue } from "./useUpdate.ts";

export interface UpdateService {
  checkForUpdate: (options?: CheckOptions) => Promise<UpdateCheckResult>;
  installUpdate?: (update: AvailableUpdate, onStatus: StatusListener) => Promise<void>;
}

export const defaultUpdateService: UpdateService = { checkForUpdate, installUpdate };

// Start-up checks of one service share the check in flight (a remount, strict mode's second
// effect) instead of fetching the manifest again.
const pendingStartupChecks = new WeakMap<UpdateService, Promise<UpdateCheckResult>>();

function startupCheck(service: UpdateService): Promise<UpdateCheckResult> {
  let pending = pendingStartupChecks.get(service);
  if (!pending) {
    pending = (async () => service.checkForUpdate({ manual: false }))().finally(() =>
      pendingStartupChecks.delete(service),
    );
    pendingStartupChecks.set(service, pending);
  }
  return pending;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface UpdateProviderProps {
  children?: ReactNode;
  /** Run the check when mounted. */
  startup?: boolean;
  service?: UpdateService;
}

export function UpdateProvider({ children, startup = true, service = defaultUpdateService }: UpdateProviderProps) {
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const [statusText, setStatusText] = useState("");
  const [installing, setInstalling] = useState(false);
  const [manualStatus, setManualStatus] = useState<ManualCheckStatus>("idle");
  // Read by the handlers at the moment they run, not as of their last render.
  const installingRef = useRef(false);

  useEffect(() => {
    if (!startup) return;
    let mounted = true;
    startupCheck(service).then(
      (result) => {
        if (mounted && result.status === "update") setUpdate(result.update);
      },
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, [startup, service]);

  const checkNow = useCallback(async (): Promise<"update" | "none" | "error"> => {
    setManualStatus("checking");
    try {
      const result = await service.checkForUpdate({ manual: true });
      if (result.status === "update") {
        setUpdate(result.update);
        setManualStatus("idle");
        return "update";
      }
      setManualStatus("up-to-date");
      return "none";
    } catch {
      setManualStatus("error");
      return "error";
    }
  }, [service]);

  const close = useCallback(() => {
    if (installingRef.current) return;
    setUpdate(null);
    setStatusText("");
  }, []);

  const dismiss = useCallback(() => {
    if (installingRef.current || !update) return;
    rememberDismissedVersion(update.version);
    close();
  }, [update, close]);

  const install = useCallback(async () => {
    if (!update || installingRef.current) return;
    installingRef.current = true;
    setInstalling(true);
    setStatusText("Preparing update…");
    try {
      await (service.installUpdate ?? installUpdate)(update, setStatusText);
    } catch (error) {
      const message = errorText(error);
      setStatusText(message ? `Couldn't install update: ${message}` : "Couldn't install update");
    } finally {
      installingRef.current = false;
      setInstalling(false);
    }
  }, [update, service]);

  const context = useMemo<UpdateContextValue>(() => ({ manualStatus, checkNow }), [manualStatus, checkNow]);

  return (
    <UpdateContext.Provider value={context}>
      {children}
      <UpdateDialog
        update={update}
        statusText={statusText}
        installing={installing}
        onInstall={() => void install()}
        onClose={close}
        onDismiss={dismiss}
      />
    </UpdateContext.Provider>
  );
}
