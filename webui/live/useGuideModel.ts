import { useEffect, useMemo } from "react";
import type { Playlist } from "../sources/catalogueCache.ts";
import { channelsFromStreams, type GuideChannel, type GuideProgram } from "../media/guideModel.ts";
import { channelItemId, isFavoritesCategory, streamsOfCategory, withFavoritesCategory } from "../media/liveCatalogue.ts";
import { programsByChannel, rowPrograms } from "./GuideGrid.tsx";
import type { GuideSessionProps, PreviewChannel } from "./guideSession.ts";
import type { AppData } from "./useAppData.ts";

// The live catalogue as the chosen playlist and category see it: their categories with the
// favourites in front, the category's channels and the guide's programmes by channel. The frame
// draws the categories in its sidebar, the guide page the channels, the full-screen player steps
// through them; all three read this one model.

export type GuideModelInput = Pick<AppData, "playlists" | "dataByPlaylist" | "epgByPlaylist" | "favoritesByPlaylist" | "currentTime"> &
  Pick<GuideSessionProps, "selectedPlaylistId" | "selectedCategoryId" | "onCategorySelect">;

export function useGuideModel(input: GuideModelInput) {
  const { playlists, dataByPlaylist, epgByPlaylist, favoritesByPlaylist, currentTime, selectedPlaylistId, selectedCategoryId, onCategorySelect } =
    input;
  const playlist: Playlist | undefined = playlists.find((p) => p.id === selectedPlaylistId);
  const data = selectedPlaylistId ? dataByPlaylist[selectedPlaylistId] : undefined;
  const favoriteIds = useMemo(
    () => (selectedPlaylistId && favoritesByPlaylist[selectedPlaylistId]) || new Set<string>(),
    [favoritesByPlaylist, selectedPlaylistId],
  );

  const categoriesByPlaylist = useMemo(() => {
    const map: Record<string, ReturnType<typeof withFavoritesCategory>> = {};
    for (const p of playlists) {
      const entry = dataByPlaylist[p.id];
      map[p.id] = withFavoritesCategory(entry?.categories ?? [], entry?.streams ?? [], favoritesByPlaylist[p.id] ?? new Set());
    }
    return map;
  }, [playlists, dataByPlaylist, favoritesByPlaylist]);
  const categories = selectedPlaylistId ? (categoriesByPlaylist[selectedPlaylistId] ?? []) : [];
  const category = categories.find((c) => c.category_id === selectedCategoryId);

  // Category choice: a real category of the selected playlist, else the first other playlist
  // with one when this one failed.
  useEffect(() => {
    if (!selectedPlaylistId) return;
    const real = categories.filter((c) => !isFavoritesCategory(c.category_id));
    if (categories.length > 0 && (real.length > 0 || !data?.error)) {
      if ((!selectedCategoryId || !categories.some((c) => c.category_id === selectedCategoryId)) && real[0])
        onCategorySelect(selectedPlaylistId, real[0].category_id);
      return;
    }
    if (data?.error && !data.loading) {
      for (const p of playlists) {
        const first = (categoriesByPlaylist[p.id] ?? []).find((c) => !isFavoritesCategory(c.category_id));
        if (first) {
          if (p.id !== selectedPlaylistId) onCategorySelect(p.id, first.category_id);
          return;
        }
      }
    }
  }, [selectedPlaylistId, selectedCategoryId, categories, data?.error, data?.loading, playlists, categoriesByPlaylist, onCategorySelect]);

  // The channel list of the selected category.
  const channels: GuideChannel[] = useMemo(() => {
    if (!data || !selectedCategoryId || !categories.some((c) => c.category_id === selectedCategoryId)) return [];
    if (data.loadedCategoryId !== selectedCategoryId) return [];
    return channelsFromStreams([...streamsOfCategory(data.streams, selectedCategoryId, favoriteIds)]);
  }, [data, selectedCategoryId, categories, favoriteIds]);

  const programs = useMemo(() => (selectedPlaylistId ? (epgByPlaylist[selectedPlaylistId] ?? []) : []), [epgByPlaylist, selectedPlaylistId]);
  const groups = useMemo(() => programsByChannel(programs), [programs]);
  const now = Math.floor(currentTime.getTime() / 1000);

  return { playlist, data, favoriteIds, categoriesByPlaylist, categories, category, channels, programs, groups, now };
}

export type GuideModel = ReturnType<typeof useGuideModel>;

/** The previewed channel's row of the category (when it is one of them) and its programmes. */
export function previewProgramsOf(model: GuideModel, previewChannel: PreviewChannel | null): { row?: GuideChannel; programs: GuideProgram[] } {
  const row = previewChannel ? model.channels.find((c) => channelItemId(c) === channelItemId(previewChannel)) : undefined;
  const programs = row ? rowPrograms(model.groups, row) : previewChannel ? (model.groups.get(previewChannel.id) ?? []) : [];
  return { row, programs };
}
