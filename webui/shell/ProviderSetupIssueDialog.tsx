import { useEffect, useRef, useState, type FocusEvent } from "react";
import { setSourceEnabledOnDevice } from "../sources/deviceSourceSwitch.ts";
import { stopNativePreview } from "./pendingSubsystems.ts";
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/index.ts";

export interface ProviderSetupIssue {
  playlistId: string;
  playlistName: string;
  playlistType: string;
  message: string;
}

export interface ProviderSetupIssueDialogProps {
  issues: ProviderSetupIssue[];
  userId?: string | null;
  onChanged: () => unknown;
  onOpenChange?: (open: boolean) => void;
}

export function providerIssueSummary(issue: ProviderSetupIssue): string {
  return issue.playlistType === "xstream"
    ? `${issue.playlistName}: Xstream sign-in failed. Check server URL, username, password, or network.`
    : `${issue.playlistName}: ${issue.message}`;
}

const scrollIntoViewOnFocus = (event: FocusEvent<HTMLElement>) =>
  event.currentTarget.scrollIntoView?.({ block: "nearest" });

/** Shows a set of failing sources once; it opens again only when the sources or their messages change. */
export function ProviderSetupIssueDialog({ issues, userId, onChanged, onOpenChange }: ProviderSetupIssueDialogProps) {
  const issueKey = issues.map((issue) => `${issue.playlistId}:${issue.message}`).join("|");
  const [acknowledgedKey, setAcknowledgedKey] = useState("");
  const [open, setOpen] = useState(false);

  useEffect(() => {
    if (issueKey === "") setOpen(false);
    else if (issueKey !== acknowledgedKey) setOpen(true);
  }, [issueKey, acknowledgedKey]);

  const reportOpen = useRef(onOpenChange);
  reportOpen.current = onOpenChange;
  const reportedOpen = useRef(false);
  useEffect(() => {
    if (reportedOpen.current === open) return;
    reportedOpen.current = open;
    reportOpen.current?.(open);
    if (open) stopNativePreview();
  }, [open]);

  const acknowledge = () => {
    setAcknowledgedKey(issueKey);
    setOpen(false);
  };

  const disable = async (issue: ProviderSetupIssue) => {
    setSourceEnabledOnDevice(issue.playlistId, false, userId);
    try {
      await onChanged();
    } catch {
      // The switch is stored already; the next sync picks it up.
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? setOpen(true) : acknowledge())}>
      <DialogContent
        aria-label="Provider setup issue"
        className="flex max-h-[calc(100vh-4rem)] w-[min(72rem,calc(100vw-4rem))] max-w-none flex-col"
      >
        <DialogHeader>
          <DialogTitle>Provider setup issue</DialogTitle>
          <DialogDescription>
            These providers failed on this device. Disable unreachable local-network providers here; re-enable them in
            Playlists.
          </DialogDescription>
        </DialogHeader>
        <div className="min-h-0 flex-1 overflow-y-auto py-4">
          {issues.map((issue) => (
            <div
              key={issue.playlistId}
              className="mb-3 flex items-start gap-4 rounded-xl border border-white/10 bg-white/[0.03] p-4"
            >
              <div className="min-w-0 flex-1">
                <p className="m-0 font-bold">{issue.playlistName}</p>
                <p className="m-0 text-red-300">{providerIssueSummary(issue)}</p>
                {/* The summary of most kinds is the message itself; it is not repeated under it. */}
                {!providerIssueSummary(issue).endsWith(issue.message) && (
                  <p className="m-0 text-xs text-zinc-500">{issue.message}</p>
                )}
              </div>
              <Button
                variant="outline"
                aria-label={`Disable ${issue.playlistName} on this device`}
                onFocus={scrollIntoViewOnFocus}
                onClick={() => void disable(issue)}
              >
                Disable on this device
              </Button>
            </div>
          ))}
        </div>
        <DialogFooter>
          <Button onFocus={scrollIntoViewOnFocus} onClick={acknowledge}>
            Done
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
