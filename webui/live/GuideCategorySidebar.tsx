import { useState } from "react";
import { ActionMenu, Icon } from "../ui/index.ts";
import type { PointAnchor } from "../ui/useSelectPress.ts";
import { guideUrlOf } from "../sources/xmltv.ts";
import { PlaylistAccordion } from "../media/PlaylistAccordion.tsx";
import type { GuideSessionProps } from "./guideSession.ts";
import type { AppData } from "./useAppData.ts";
import type { GuideModel } from "./useGuideModel.ts";

// The guide's half of the sidebar: every playlist with its categories, and each playlist's menu
// to refresh its categories or its guide.

export type GuideCategorySidebarProps = Pick<AppData, "playlists" | "dataByPlaylist" | "refreshPlaylistData" | "refreshEpg"> &
  Pick<GuideSessionProps, "selectedPlaylistId" | "selectedCategoryId" | "onCategorySelect"> & {
    model: GuideModel;
    mode: "mouse" | "dpad";
    expandedPlaylists?: Set<string>;
    onExpandedPlaylistsChange?(expanded: Set<string>): void;
    onAccordionScrollChange?(scrollTop: number): void;
    initialAccordionScrollTop?: number;
    onMenuOpen?: (open: boolean) => void;
  };

export function GuideCategorySidebar(props: GuideCategorySidebarProps) {
  const { playlists, dataByPlaylist, mode, onMenuOpen } = props;
  const [playlistMenu, setPlaylistMenu] = useState<{ playlistId: string; anchor?: PointAnchor } | null>(null);
  const menuPlaylist = playlists.find((p) => p.id === playlistMenu?.playlistId);
  const closePlaylistMenu = () => {
    setPlaylistMenu(null);
    onMenuOpen?.(false);
  };
  const onPlaylistMenuAction = (id: string) => {
    const target = playlistMenu?.playlistId;
    closePlaylistMenu();
    if (!target) return;
    if (id === "refresh-categories") void props.refreshPlaylistData(target).catch(() => {});
    else if (id === "refresh-guide") void props.refreshEpg(target);
  };

  return (
    <>
      <PlaylistAccordion
        playlists={playlists}
        categoriesByPlaylist={props.model.categoriesByPlaylist}
        selectedPlaylistId={props.selectedPlaylistId}
        selectedCategoryId={props.selectedCategoryId}
        onCategorySelect={props.onCategorySelect}
        expandedPlaylists={props.expandedPlaylists}
        onExpandedChange={props.onExpandedPlaylistsChange}
        onScrollPositionChange={props.onAccordionScrollChange}
        initialScrollTop={props.initialAccordionScrollTop}
        loadingPlaylistIds={new Set(playlists.filter((p) => dataByPlaylist[p.id]?.loading).map((p) => p.id))}
        errorsByPlaylist={Object.fromEntries(playlists.map((p) => [p.id, dataByPlaylist[p.id]?.error]))}
        onPlaylistActions={(playlistId, anchor) => {
          setPlaylistMenu({ playlistId, anchor });
          onMenuOpen?.(true);
        }}
        mode={mode}
      />
      <ActionMenu
        title={menuPlaylist ? `${menuPlaylist.name} menu` : "Playlist menu"}
        open={Boolean(playlistMenu)}
        mode={mode}
        source={mode === "dpad" ? "remote" : "pointer"}
        anchor={playlistMenu?.anchor ?? null}
        header={
          menuPlaylist ? (
            <div>
              <p className="text-sm text-white">{menuPlaylist.name}</p>
              <p className="text-xs text-zinc-400">Playlist actions</p>
            </div>
          ) : null
        }
        items={[
          { id: "refresh-categories", label: "Refresh categories", icon: <Icon name="refreshCw" className="h-4 w-4" aria-hidden="true" /> },
          {
            id: "refresh-guide",
            label: "Refresh guide",
            icon: <Icon name="calendar" className="h-4 w-4" aria-hidden="true" />,
            disabled: !menuPlaylist || !guideUrlOf(menuPlaylist),
          },
          { id: "exit", label: "Exit", tone: "muted" },
        ]}
        onAction={onPlaylistMenuAction}
        onOpenChange={(open) => !open && closePlaylistMenu()}
      />
    </>
  );
}
