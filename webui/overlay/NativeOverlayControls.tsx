import { useEffect, useMemo, useState } from "react";
import { FullscreenLivePlayer } from "../media/FullscreenLivePlayer.tsx";
import type { OverlayProgram } from "../media/BroadcastOverlay.tsx";
import type { ChannelHistoryEntry } from "../media/liveCatalogue.ts";
import { LiveControlsStore, type NativeLiveControlsState } from "../media/liveControlsStore.ts";
import type { NativeLiveHistoryItem } from "../media/nativeLiveDriver.ts";
import { SURFACE_TRANSPARENT_CLASS } from "../media/nativeLiveHooks.ts";

// The page of the native live player's overlay window: the broadcast overlay alone, following the
// player's state messages and posting the user's actions back through the window's message channel.

interface OverlayProgramState {
  channel_id?: string;
  title: string;
  description?: string;
  start: number;
  stop: number;
}

export interface NativeOverlayState {
  attemptId?: string;
  playlistId?: string;
  channel?: { id?: string; name?: string; streamIcon?: string };
  currentProgram?: OverlayProgramState | null;
  nextProgram?: OverlayProgramState | null;
  isFavorite?: boolean;
  canToggleFavorite?: boolean;
  history?: NativeLiveHistoryItem[];
  liveControls?: NativeLiveControlsState | null;
  showOverlay?: boolean;
}

interface MessageChannel {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  removeEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

export function overlayMessageChannel(): MessageChannel | undefined {
  return (window as unknown as { chrome?: { webview?: MessageChannel } }).chrome?.webview;
}

export interface NativeOverlayControlsProps {
  channel: { id?: string; name?: string; streamIcon?: string };
  currentProgram?: OverlayProgram | null;
  nextProgram?: OverlayProgram | null;
  isFavorite: boolean;
  history: ChannelHistoryEntry[];
  onGuide(): void;
  onToggleFavorite?: () => void;
  onHistorySelect(playlistId: string, entry: ChannelHistoryEntry): void;
  onClearHistory(): void;
  showOverlaySignal: number;
  liveControls: LiveControlsStore;
}

export function NativeOverlayControls(props: NativeOverlayControlsProps) {
  useEffect(() => {
    const root = document.documentElement;
    const had = root.classList.contains(SURFACE_TRANSPARENT_CLASS);
    root.classList.add(SURFACE_TRANSPARENT_CLASS);
    return () => {
      if (!had) root.classList.remove(SURFACE_TRANSPARENT_CLASS);
    };
  }, []);
  const channel = {
    id: props.channel.id || "native-overlay",
    name: props.channel.name,
    ...(props.channel.streamIcon ? { streamIcon: props.channel.streamIcon } : {}),
  };
  return (
    <FullscreenLivePlayer
      playlist={null}
      channel={channel}
      currentProgram={props.currentProgram}
      nextProgram={props.nextProgram}
      isFavorite={props.isFavorite}
      onToggleFavorite={props.onToggleFavorite}
      history={props.history}
      onHistorySelect={props.onHistorySelect}
      onClearHistory={props.onClearHistory}
      onBackToBar={props.onGuide}
      renderPlayer={false}
      showOverlaySignal={props.showOverlaySignal}
      liveControlsOverride={props.liveControls}
    />
  );
}

const asProgram = (p: OverlayProgramState | null | undefined): OverlayProgram | null =>
  p ? { title: p.title, description: p.description, start: p.start, stop: p.stop } : null;

export function OverlayWindowPage() {
  const channel = overlayMessageChannel();
  const [state, setState] = useState<NativeOverlayState | null>(null);
  const [signal, setSignal] = useState(0);
  const store = useMemo(
    () =>
      new LiveControlsStore({
        selectAudioTrack: (trackId, attemptId) => {
          channel?.postMessage({ action: "select-audio-track", trackId, attemptId });
          return true;
        },
        selectTextTrack: (trackId, attemptId) => {
          channel?.postMessage({ action: "select-text-track", trackId, attemptId });
          return true;
        },
      }),
    [channel],
  );

  useEffect(() => {
    if (!channel) return;
    const onMessage = (event: { data: unknown }) => {
      const next = event.data as NativeOverlayState | null;
      if (!next || typeof next !== "object") return;
      if (next.attemptId !== store.getSnapshot().attemptId) store.transitionAttempt(next.attemptId);
      if (next.liveControls) store.updateSnapshot(next.liveControls);
      setState(next);
      if (next.showOverlay !== false) setSignal((n) => n + 1);
    };
    channel.addEventListener("message", onMessage);
    return () => channel.removeEventListener("message", onMessage);
  }, [channel, store]);

  if (!channel || !state) return null;
  const post = (message: Record<string, unknown>) =>
    channel.postMessage({
      ...message,
      sourcePlaylistId: state.playlistId,
      sourceChannelId: state.channel?.id,
      attemptId: state.attemptId,
    });
  const history: ChannelHistoryEntry[] = (state.history ?? []).map((h) => ({ ...h, lastPlayedAt: "" }));
  return (
    <NativeOverlayControls
      channel={state.channel ?? {}}
      currentProgram={asProgram(state.currentProgram)}
      nextProgram={asProgram(state.nextProgram)}
      isFavorite={Boolean(state.isFavorite)}
      history={history}
      onGuide={() => post({ action: "guide" })}
      onToggleFavorite={state.canToggleFavorite ? () => post({ action: "toggle-favorite" }) : undefined}
      onHistorySelect={(playlistId, entry) => post({ action: "history-select", playlistId, channelId: entry.channelId })}
      onClearHistory={() => {
        setState((s) => (s ? { ...s, history: [] } : s));
        post({ action: "clear-history" });
      }}
      showOverlaySignal={signal}
      liveControls={store}
    />
  );
}
