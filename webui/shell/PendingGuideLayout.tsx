import type { ReactNode } from "react";
import { DevicesScreen } from "../account/DevicesScreen.tsx";
import { PlaylistManagement } from "../account/PlaylistManagement.tsx";
import { AboutPage } from "./AboutPage.tsx";
import { SettingsPage } from "./SettingsPage.tsx";
import type { MainAppLayoutState } from "./useMainAppState.ts";

// The frame of the signed-in application until the live guide layout is part of this build: the
// side navigation's items, the account and the pages of the page shell; the other pages say that
// they are not here yet.

const NAV_ITEMS = [
  { id: "tv", label: "Live TV" },
  { id: "search", label: "Search" },
  { id: "movies", label: "Movies" },
  { id: "shows", label: "Shows" },
  { id: "playlists", label: "Playlists" },
  { id: "devices", label: "Devices" },
  { id: "about", label: "About" },
];

export interface PendingGuideLayoutProps extends MainAppLayoutState {
  onLogout?: () => void;
  onWipeDevice?: () => void;
  accountLabel?: string;
  /** Reloads the app data's sources after the source list changed them. */
  sync?: () => unknown;
}

export function PendingGuideLayout(props: PendingGuideLayoutProps) {
  let content: ReactNode;
  if (props.currentPage === "settings") {
    content = <SettingsPage onBack={props.toggleSidebar} onLogout={props.onLogout} onWipeDevice={props.onWipeDevice} />;
  } else if (props.currentPage === "playlists") {
    content = <PlaylistManagement onBack={() => props.onPageChange("epg")} onPlaylistsChanged={async () => void (await props.sync?.())} onLogout={props.onLogout} />;
  } else if (props.currentPage === "devices") {
    content = <DevicesScreen onBack={() => props.onPageChange("epg")} />;
  } else if (props.currentPage === "about") {
    content = <AboutPage accountLabel={props.accountLabel} embedded />;
  } else {
    content = (
      <p className="m-auto max-w-md p-8 text-center text-zinc-400">This page is not part of this build yet.</p>
    );
  }
  return (
    <div className="flex h-screen w-screen flex-col bg-[#070b14] text-white">
      <nav aria-label="Main" className="flex flex-wrap gap-2 border-b border-[#1a2040] bg-[#0d111d] px-4 py-2">
        {NAV_ITEMS.map((item) => (
          <button
            key={item.id}
            type="button"
            className="focusable rounded-md px-3 py-1.5 text-sm text-zinc-300 hover:bg-white/10"
            onClick={() => props.onNavItemClick(item)}
          >
            {item.label}
          </button>
        ))}
        <span className="ml-auto self-center text-sm text-zinc-400">Signed in as {props.accountLabel}</span>
        {props.onLogout ? (
          <button
            type="button"
            className="focusable rounded-md px-3 py-1.5 text-sm text-red-400 hover:bg-white/10"
            onClick={props.onLogout}
          >
            Logout
          </button>
        ) : null}
      </nav>
      <div className="flex min-h-0 flex-1">{content}</div>
    </div>
  );
}
