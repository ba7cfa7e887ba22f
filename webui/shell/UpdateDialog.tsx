import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, LogoMark } from "../ui/index.ts";
import type { AvailableUpdate } from "./updateCheck.ts";

export interface UpdateDialogProps {
  update: AvailableUpdate | null;
  statusText: string;
  installing: boolean;
  onInstall: () => void;
  onClose: () => void;
  onDismiss: () => void;
}

/** Offers the update; every way of closing goes through `onClose`, which decides whether it may. */
export function UpdateDialog({ update, statusText, installing, onInstall, onClose, onDismiss }: UpdateDialogProps) {
  return (
    <Dialog open={update !== null} onOpenChange={(open) => !open && onClose()}>
      {update && (
        <DialogContent className="max-w-[32rem]">
          <DialogHeader>
            <div className="flex items-center gap-3">
              <LogoMark size="lg" />
              <span className="text-sm font-semibold">Orvane</span>
            </div>
            <DialogTitle>{`Orvane ${update.version} is available`}</DialogTitle>
            <DialogDescription>{`Current version: ${update.currentVersion}`}</DialogDescription>
          </DialogHeader>
          {update.notes ? <p className="whitespace-pre-line text-sm text-zinc-300">{update.notes}</p> : null}
          {statusText ? (
            <p role="status" className="text-sm text-zinc-300">
              {statusText}
            </p>
          ) : null}
          <div className="flex flex-col gap-2 sm:flex-row sm:flex-wrap">
            <Button disabled={installing} onClick={onInstall}>
              Get the new version now
            </Button>
            <Button variant="secondary" disabled={installing} onClick={onClose}>
              Remind me again later
            </Button>
            <Button variant="ghost" disabled={installing} onClick={onDismiss}>
              Don't show this again
            </Button>
          </div>
        </DialogContent>
      )}
    </Dialog>
  );
}
