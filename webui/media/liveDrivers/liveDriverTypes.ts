import type { LiveControlsStore, LivePictureInPicture } from "../liveControlsStore.ts";

// What the live pages and the drivers say to each other: the requests, the replies, the window
// events the drivers raise, and the driver itself.

export const LIVE_PLAYBACK_EVENT = "orvane-native-live-playback";
export const LIVE_ACTION_EVENT = "orvane-native-live-action";
export const ANDROID_CONTROLS_EVENT = "orvane-native-live-controls";

export type NativeLiveSurfaceMode = "preview" | "fullscreen";

export interface NativeLiveSurfaceBounds {
  x: number;
  y: number;
  width: number;
  height: number;
  viewportWidth: number;
  viewportHeight: number;
}

export interface NativeLiveHistoryItem {
  playlistId: string;
  channelId: string;
  name: string;
  number?: string;
  streamIcon?: string;
}

export interface NativeLivePlaybackRequest {
  url: string;
  fallbackUrl?: string;
  title: string;
  subtitle?: string;
  poster?: string;
  channelId?: string;
  playlistId?: string;
  channelName?: string;
  programTitle?: string;
  programDescription?: string;
  programTime?: string;
  programStart?: number;
  programStop?: number;
  nextProgramTitle?: string;
  nextProgramDescription?: string;
  nextProgramTime?: string;
  nextProgramStart?: number;
  nextProgramStop?: number;
  isFavorite?: boolean;
  canToggleFavorite?: boolean;
  showChannelInfo?: boolean;
  history?: NativeLiveHistoryItem[];
  bounds?: NativeLiveSurfaceBounds;
  mode?: NativeLiveSurfaceMode;
}

export interface NativeLiveTelemetryEvent {
  attemptId?: string;
  playlistId?: string;
  channelId?: string;
  engine: string;
  event: string;
  errorCode?: string;
  sourceKind?: string;
  fallbackReason?: string;
  clientElapsedMs?: number;
  workerElapsedMs?: number;
}

export interface NativeLiveAction {
  action: string;
  attemptId?: string;
  sourcePlaylistId?: string;
  sourceChannelId?: string;
  playlistId?: string;
  channelId?: string;
  trackId?: string | null;
}

export interface LivePlayResult {
  ok: boolean;
  attemptId?: string;
}

export type NativeLiveDriverId = "android-exoplayer" | "macos-avplayer" | "ios-avplayer" | "windows-libmpv" | "web-hls";

export interface NativeLiveDriver {
  id: NativeLiveDriverId;
  canPlayLive(): boolean;
  liveControls: LiveControlsStore;
  playLiveAttempt(request: NativeLivePlaybackRequest): Promise<LivePlayResult>;
  playLive(request: NativeLivePlaybackRequest): Promise<boolean>;
  updateLive?(request: NativeLivePlaybackRequest): Promise<void>;
  stopLive(): Promise<void>;
  previewLiveAttempt?(request: NativeLivePlaybackRequest): Promise<LivePlayResult>;
  previewLive?(request: NativeLivePlaybackRequest): Promise<boolean>;
  stopPreview?(): Promise<void>;
  pictureInPicture?: LivePictureInPicture;
}
