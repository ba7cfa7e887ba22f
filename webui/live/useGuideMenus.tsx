import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { elementByFocusKey } from "../ui/focusKeys.ts";
import { ActionMenu, Icon, joinClassNames, type ActionMenuItem } from "../ui/index.ts";
import type { PointAnchor } from "../ui/useSelectPress.ts";
import { ChannelLogo } from "../media/ChannelLogo.tsx";
import { resolveChannelLogo } from "../media/channelLogos.ts";
import { channelFocusKey, noGuideSelection, programAt, programFocusKey, programSelection, type GuideChannel, type GuideSelection } from "../media/guideModel.ts";
import { channelItemId } from "../media/liveCatalogue.ts";
import { scrollIntoViewNearest } from "../media/liveText.ts";
import { rowPrograms } from "./GuideGrid.tsx";
import type { GuideSessionProps } from "./guideSession.ts";
import type { GuideModel } from "./useGuideModel.ts";

// The guide's channel and programme menus. Closing one gives the focus back to the cell it was
// opened from (or to where "Jump to" and "Back to" moved it), once the grid has drawn that cell.

const MENU_FOCUS_FRAMES = 8;

export type GuideMenusInput = Pick<
  GuideSessionProps,
  "selectedPlaylistId" | "selectedCategoryId" | "playingLocation" | "previewChannel" | "onChannelFocusChange" | "onCategorySelect"
> & {
  model: GuideModel;
  mode: "mouse" | "dpad";
  enableChannelMenu: boolean;
  infoRow: GuideChannel | null;
  onMenuOpen?: (open: boolean) => void;
  onSelectionChange(selection: GuideSelection): void;
  toggleFavoriteOf(row: GuideChannel | null | undefined): void;
};

export function useGuideMenus(input: GuideMenusInput): { openMenu: (idx: number, anchor?: PointAnchor, key?: string) => void; menus: ReactNode } {
  const { model, mode, enableChannelMenu, infoRow, onMenuOpen, onSelectionChange, toggleFavoriteOf } = input;
  const { selectedPlaylistId, selectedCategoryId, playingLocation, previewChannel, onChannelFocusChange, onCategorySelect } = input;
  const { channels, groups, now, favoriteIds } = model;
  const menuSource = mode === "dpad" ? "remote" : "pointer";
  const [channelMenu, setChannelMenu] = useState<{ idx: number; anchor?: PointAnchor } | null>(null);
  const [programMenu, setProgramMenu] = useState<{ idx: number; programKey: string; anchor?: PointAnchor } | null>(null);
  const restoreChannel = useRef<string | null>(null);
  const restoreProgram = useRef<string | null>(null);
  const [pendingPlaying, setPendingPlaying] = useState<typeof playingLocation>(null);

  const openMenu = useCallback(
    (idx: number, anchor?: PointAnchor, key?: string) => {
      if (!enableChannelMenu) return;
      const row = channels[idx];
      if (!row) return;
      if (key) {
        restoreProgram.current = programFocusKey(row.id, key);
        setProgramMenu({ idx, programKey: key, anchor });
      } else {
        restoreChannel.current = row.id;
        setChannelMenu({ idx, anchor });
      }
      onMenuOpen?.(true);
    },
    [enableChannelMenu, channels, onMenuOpen],
  );

  const focusChannelElement = (channelId: string) => {
    let frames = 0;
    const look = () => {
      const element = elementByFocusKey(channelFocusKey(channelId));
      if (element) {
        onChannelFocusChange(channelId);
        (element.querySelector<HTMLElement>("button:last-of-type") ?? element).focus({ preventScroll: true });
        return;
      }
      if (++frames < MENU_FOCUS_FRAMES) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  };
  const closeChannelMenu = () => {
    setChannelMenu(null);
    setProgramMenu(null);
    onMenuOpen?.(false);
    if (restoreChannel.current) focusChannelElement(restoreChannel.current);
  };
  const closeProgramMenu = () => {
    setProgramMenu(null);
    onMenuOpen?.(false);
    const key = restoreProgram.current;
    if (key) requestAnimationFrame(() => elementByFocusKey(key)?.focus({ preventScroll: true }));
  };

  const onChannelMenuAction = (id: string) => {
    const row = channels[channelMenu?.idx ?? -1] ?? infoRow;
    if (id === "favorite") {
      closeChannelMenu();
      toggleFavoriteOf(row);
      return;
    }
    if (id === "jump-top" || id === "jump-end") {
      const target = id === "jump-top" ? channels[0] : channels.at(-1);
      if (target) {
        restoreChannel.current = target.id;
        onChannelFocusChange(target.id);
      }
    }
    closeChannelMenu();
  };

  const gridScroller = () => document.querySelector<HTMLElement>('[data-testid="epg-scroll-container"]');
  const onProgramMenuAction = (id: string) => {
    const row = channels[programMenu?.idx ?? -1];
    if (id === "favorite") toggleFavoriteOf(row);
    else if (id === "back-to-current" && row) {
      const current = programAt(rowPrograms(groups, row), now);
      const next = current ? programSelection(row.id, current) : noGuideSelection(row.id);
      onSelectionChange(next);
      const scroller = gridScroller();
      if (scroller) scroller.scrollLeft = 0;
      restoreProgram.current = programFocusKey(row.id, next.programKey);
    } else if (id === "back-to-playing" && playingLocation) {
      setPendingPlaying(playingLocation);
      if (playingLocation.playlistId !== selectedPlaylistId || playingLocation.categoryId !== selectedCategoryId)
        onCategorySelect(playingLocation.playlistId, playingLocation.categoryId);
    }
    closeProgramMenu();
  };

  // A pending "back to playing" lands once its category's channels are there.
  useEffect(() => {
    if (!pendingPlaying) return;
    if (pendingPlaying.playlistId !== selectedPlaylistId || pendingPlaying.categoryId !== selectedCategoryId) return;
    const row = channels.find((c) => c.id === pendingPlaying.channelId || channelItemId(c) === channelItemId({ id: pendingPlaying.channelId }));
    if (!row) return;
    const current = programAt(rowPrograms(groups, row), now);
    const next = current ? programSelection(row.id, current) : noGuideSelection(row.id);
    onChannelFocusChange(row.id);
    onSelectionChange(next);
    const key = programFocusKey(row.id, next.programKey);
    restoreProgram.current = key;
    setPendingPlaying(null);
    requestAnimationFrame(() => scrollIntoViewNearest(elementByFocusKey(key)));
  }, [pendingPlaying, selectedPlaylistId, selectedCategoryId, channels, groups, now, onChannelFocusChange]);

  const favoriteItem = (row: GuideChannel | null | undefined): ActionMenuItem => {
    const fav = row ? favoriteIds.has(channelItemId(row)) : false;
    return {
      id: "favorite",
      label: fav ? "Remove favorite" : "Add favorite",
      icon: <Icon name={fav ? "star" : "starOutline"} className={joinClassNames("h-4 w-4", fav && "fill-current")} aria-hidden="true" />,
      feedback: "dim-on-press",
    };
  };
  const menuRow = channels[(channelMenu ?? programMenu)?.idx ?? -1];
  const menuHeader = menuRow ? (
    <div className="flex items-center gap-2">
      <ChannelLogo
        name={menuRow.name}
        src={resolveChannelLogo(menuRow.name, menuRow.streamIcon)}
        className="h-8 w-8 text-[10px] text-zinc-400"
      />
      <div className="min-w-0">
        <p className="truncate text-sm text-white">{menuRow.name}</p>
        <p className="text-xs text-zinc-400">{`Channel ${menuRow.number}`}</p>
      </div>
    </div>
  ) : null;

  const menus = (
    <>
      <ActionMenu
        title={menuRow ? `${menuRow.name} menu` : "Channel menu"}
        open={Boolean(channelMenu)}
        mode={mode}
        source={menuSource}
        anchor={channelMenu?.anchor ?? null}
        header={menuHeader}
        items={[
          favoriteItem(menuRow),
          { id: "jump-top", label: "Jump to Top", icon: <Icon name="arrowUp" className="h-4 w-4" aria-hidden="true" /> },
          { id: "jump-end", label: "Jump to End", icon: <Icon name="arrowDown" className="h-4 w-4" aria-hidden="true" /> },
          { id: "cancel", label: "Cancel", tone: "muted" },
        ]}
        onAction={onChannelMenuAction}
        onOpenChange={(open) => !open && closeChannelMenu()}
      />
      <ActionMenu
        title={menuRow ? `${menuRow.name} menu` : "Program menu"}
        open={Boolean(programMenu)}
        mode={mode}
        source={menuSource}
        anchor={programMenu?.anchor ?? null}
        header={menuHeader}
        items={[
          favoriteItem(menuRow),
          { id: "back-to-current", label: "Back to current", icon: <Icon name="arrowLeft" className="h-4 w-4" aria-hidden="true" /> },
          { id: "back-to-playing", label: "Back to playing", tone: "muted", disabled: !previewChannel || !playingLocation },
          { id: "cancel", label: "Cancel", tone: "muted" },
        ]}
        onAction={onProgramMenuAction}
        onOpenChange={(open) => !open && closeProgramMenu()}
      />
    </>
  );
  return { openMenu, menus };
}
