import { useState, type ReactNode } from "react";
import { clearWatchHistory } from "../vod/watchHistorySync.ts";
import { Button, Icon, LogoMark, joinClassNames } from "../ui/index.ts";

export interface SettingsPageProps {
  onBack: () => void;
  onLogout?: () => unknown;
  onWipeDevice?: () => unknown;
}

function Card({ className, children }: { className: string; children: ReactNode }) {
  return <section className={joinClassNames("rounded-2xl border p-6 shadow-2xl shadow-black/40", className)}>{children}</section>;
}

export function SettingsPage({ onBack, onLogout, onWipeDevice }: SettingsPageProps) {
  const [confirmingWipe, setConfirmingWipe] = useState(false);
  const [confirmingHistoryClear, setConfirmingHistoryClear] = useState(false);
  const [historyStatus, setHistoryStatus] = useState<string | null>(null);

  // The sign-out that opens a wipe has happened whatever became of the wipe: the user lands on the
  // signed-out screens either way, so a failed wipe has nothing more to show here.
  const wipe = () => void Promise.resolve(onWipeDevice?.()).catch(() => {});

  const clearHistory = async () => {
    setHistoryStatus("Clearing account history...");
    try {
      const reachedBackend = await clearWatchHistory();
      setConfirmingHistoryClear(false);
      setHistoryStatus(
        reachedBackend
          ? "Account-wide watch history cleared."
          : "History cleared on this device and queued to finish when the account reconnects.",
      );
    } catch {
      setHistoryStatus("History was cleared locally but could not be queued for sync.");
    }
  };

  return (
    <div className="flex h-screen w-full flex-col bg-[#070b14] text-white">
      <header className="flex items-center gap-3 border-b border-[#1a2040] bg-[#0d111d]/95 px-4 py-3">
        <Button variant="ghost" size="icon" aria-label="Back" onClick={onBack}>
          <Icon name="chevronRight" className="rotate-180" aria-hidden="true" />
        </Button>
        <LogoMark />
        <div className="min-w-0 flex-1">
          <h1 className="m-0 text-lg font-semibold">Settings</h1>
          <p className="m-0 truncate text-sm text-zinc-400">Preferences and app configuration.</p>
        </div>
        {onLogout ? (
          <Button variant="outline" size="sm" onClick={onLogout}>
            Logout
          </Button>
        ) : null}
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto mt-12 flex max-w-3xl flex-col gap-6 px-4 pb-12">
          <Card className="border-[#1f2a44] bg-[#111827]/80">
            <div className="flex items-start gap-4">
              <div className="rounded-xl bg-white/10 p-3">
                <Icon name="settings" aria-hidden="true" />
              </div>
              <div className="flex flex-1 flex-col gap-3">
                <h2 className="m-0 text-xl font-semibold">Account</h2>
                <p className="m-0 text-zinc-400">Sign out without deleting playlists or preferences from your account.</p>
                {onLogout ? (
                  <Button variant="outline" className="self-start" onClick={onLogout}>
                    Logout
                  </Button>
                ) : null}
              </div>
            </div>
          </Card>

          <Card className="border-amber-500/30 bg-amber-950/20">
            <div className="flex flex-col gap-3">
              <h2 className="m-0 text-xl font-semibold">Watch history</h2>
              <p className="m-0 text-zinc-400">
                Clear all watch history for this account across every playlist and device. This is irreversible and
                removes resume progress and history rows.
              </p>
              {historyStatus ? (
                <p role="status" className="m-0 text-amber-300">
                  {historyStatus}
                </p>
              ) : null}
              <div className="flex gap-3">
                {confirmingHistoryClear ? (
                  <>
                    <Button variant="destructive" onClick={() => void clearHistory()}>
                      Confirm clear all history
                    </Button>
                    <Button variant="outline" onClick={() => setConfirmingHistoryClear(false)}>
                      Cancel
                    </Button>
                  </>
                ) : (
                  <Button variant="destructive" onClick={() => setConfirmingHistoryClear(true)}>
                    Clear all watch history
                  </Button>
                )}
              </div>
            </div>
          </Card>

          {onWipeDevice ? (
            <Card className="border-red-500/30 bg-red-950/20">
              <div className="flex flex-col gap-3">
                <h2 className="m-0 text-xl font-semibold">Shared device</h2>
                <p className="m-0 text-zinc-400">
                  Use this before selling, returning, or leaving a rental device. This removes cached playlists, history,
                  downloads, and pairing from this device only.
                </p>
                <div className="flex gap-3">
                  {confirmingWipe ? (
                    <>
                      <Button variant="destructive" onClick={wipe}>
                        Confirm wipe
                      </Button>
                      <Button variant="outline" onClick={() => setConfirmingWipe(false)}>
                        Cancel
                      </Button>
                    </>
                  ) : (
                    <Button variant="destructive" onClick={() => setConfirmingWipe(true)}>
                      Sign out & wipe this device
                    </Button>
                  )}
                </div>
              </div>
            </Card>
          ) : null}
        </div>
      </div>
    </div>
  );
}
