import { LiveGuideLayout } from "./LiveGuideLayout.tsx";
import {
  startWatchHistorySync,
  stopNativePreview,
  streamsOfCategory,
  useAppData,
  withFavoritesCategory,
} from "./pendingSubsystems.ts";
import { useMainAppState } from "./useMainAppState.ts";

export interface MainAppProps {
  onLogout?: () => unknown;
  onWipeDevice?: () => unknown;
  accountLabel?: string;
}

const catalogue = { withFavoritesCategory, streamsOfCategory, stopNativePreview, startWatchHistorySync };

/** The signed-in application: its navigation state handed to the guide layout with the app data. */
export function MainApp({ onLogout, onWipeDevice, accountLabel }: MainAppProps) {
  const appData = useAppData();
  const state = useMainAppState(appData, catalogue);
  return (
    <LiveGuideLayout
      {...appData}
      {...state}
      onLogout={onLogout}
      onWipeDevice={onWipeDevice}
      accountLabel={accountLabel}
    />
  );
}
