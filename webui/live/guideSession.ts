import type { GuideChannel } from "../media/guideModel.ts";

// What the guide shares with the app frame that holds it: the chosen playlist, category and
// channel, and the live preview with where its channel was started from.

export interface PreviewChannel {
  id: string;
  name?: string;
  streamIcon?: string;
  url?: string;
}

export interface PlayingLocation {
  playlistId: string;
  categoryId: string;
  channelId: string;
}

export type PreviewMode = "none" | "bar" | "fullscreen";

export interface GuideSessionProps {
  selectedPlaylistId: string | null;
  selectedCategoryId: string | null;
  focusedChannelIdx: number;
  previewChannel: PreviewChannel | null;
  previewMode: PreviewMode;
  playingLocation: PlayingLocation | null;
  onPreviewChannelChange(channel: PreviewChannel | null): void;
  onPreviewModeChange(mode: PreviewMode): void;
  onChannelFocusChange(channelId: string): void;
  onCategorySelect(playlistId: string, categoryId: string): void;
  onCurrentProgramActivate(channel: GuideChannel): void;
}
