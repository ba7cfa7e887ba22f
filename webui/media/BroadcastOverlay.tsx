import { useEffect, useRef, useState, type WheelEvent } from "react";
import { Icon, joinClassNames } from "../ui/index.ts";
import { ChannelLogo } from "./ChannelLogo.tsx";
import { learnChannelLogo, resolveChannelLogo } from "./channelLogos.ts";
import { ImageWithFallback } from "../ui/ImageWithFallback.tsx";
import type { LiveControlsStore, NativeLiveControlsState } from "./liveControlsStore.ts";
import type { LivePictureInPicture } from "./liveControlsStore.ts";
import type { ChannelHistoryEntry } from "./liveCatalogue.ts";
import { channelInitials, programTimeRange, scrollIntoViewNearest } from "./liveText.ts";
import { usePictureInPicture } from "./nativeLiveHooks.ts";
import type { LiveStreamStats } from "./webPlayback.ts";

// The remote-friendly control bar of the fullscreen live player: channel and programme, stream
// chips, the programme's progress, a row of large actions and the Tools, Audio and CC menus.

export type OverlayMenu = "main" | "tools" | "audio" | "cc";
const RECENT_LIMIT = 10;

export interface OverlayProgram {
  title: string;
  description?: string;
  start: number;
  stop: number;
}

export interface BroadcastOverlayProps {
  playlistId?: string | null;
  channel: { id: string; name?: string; streamIcon?: string };
  currentProgram?: OverlayProgram | null;
  nextProgram?: OverlayProgram | null;
  isFavorite: boolean;
  onToggleFavorite?: () => void;
  history: ChannelHistoryEntry[];
  onHistorySelect(playlistId: string, entry: ChannelHistoryEntry): void;
  onClearHistory(): void;
  controls: NativeLiveControlsState;
  store: LiveControlsStore;
  pictureInPicture?: LivePictureInPicture;
  stats: LiveStreamStats;
  visible: boolean;
  menu: OverlayMenu;
  onMenuChange(menu: OverlayMenu): void;
  onShow(): void;
  onHide(): void;
  onMenuBack(): void;
  onGuide(): void;
  boxRef?: React.Ref<HTMLDivElement>;
}

const ACTION_CLASS = "focusable broadcast-overlay-action";
const actionButton =
  "flex shrink-0 items-center gap-2 rounded-lg bg-white/10 px-4 py-3 text-sm text-white hover:bg-white/20 disabled:opacity-40";

function ProgressBar({ program }: { program: OverlayProgram }) {
  const now = Date.now() / 1000;
  const percent = Math.min(100, Math.max(0, ((now - program.start) / Math.max(1, program.stop - program.start)) * 100));
  return (
    <div className="mt-2">
      <div className="flex items-center gap-2 text-xs text-zinc-300">
        <span>{programTimeRange(program)}</span>
        <span className="font-semibold text-red-400">LIVE</span>
      </div>
      <div
        role="progressbar"
        aria-label="Program progress"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(percent)}
        className="mt-1 h-1 w-full overflow-hidden rounded bg-white/20"
      >
        <div className="h-full bg-gradient-to-r from-blue-500 to-cyan-400" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

export function BroadcastOverlay(props: BroadcastOverlayProps) {
  const { channel, currentProgram, nextProgram, controls, store, menu, visible } = props;
  const stripRef = useRef<HTMLDivElement>(null);
  const pip = usePictureInPicture(props.pictureInPicture);

  // Pending track choices follow the snapshot whenever its attempt or selection changes.
  const [chosenAudio, setChosenAudio] = useState<string | null | undefined>(undefined);
  const [chosenText, setChosenText] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    setChosenAudio(controls.selectedAudioTrackId);
    setChosenText(controls.selectedTextTrackId);
  }, [controls.attemptId, controls.selectedAudioTrackId, controls.selectedTextTrackId]);
  const menuVersion = useRef(0);
  useEffect(() => {
    menuVersion.current++;
  }, [controls.attemptId, menu]);
  const requests = useRef({ audio: 0, text: 0 });
  const menuRef = useRef(menu);
  menuRef.current = menu;

  const choose = async (kind: "audio" | "text", trackId: string | null) => {
    const attemptId = controls.attemptId;
    if (!attemptId || menu !== (kind === "audio" ? "audio" : "cc")) return;
    const request = ++requests.current[kind];
    const version = menuVersion.current;
    const ok =
      kind === "audio" ? await store.selectAudioTrack(trackId ?? "", attemptId) : await store.selectTextTrack(trackId, attemptId);
    const unchanged =
      request === requests.current[kind] &&
      store.getSnapshot().attemptId === attemptId &&
      version === menuVersion.current &&
      menuRef.current === (kind === "audio" ? "audio" : "cc");
    if (!ok || !unchanged) return;
    if (kind === "audio") setChosenAudio(trackId);
    else setChosenText(trackId);
  };

  // Focus when the menu changes.
  const previousMenu = useRef<OverlayMenu>(menu);
  useEffect(() => {
    const from = previousMenu.current;
    previousMenu.current = menu;
    if (from === menu || !visible) return;
    const strip = stripRef.current;
    if (!strip) return;
    const byId = (id: string) => strip.querySelector<HTMLButtonElement>(`[data-overlay-id="${id}"]`);
    let target: HTMLButtonElement | null = null;
    if (menu === "main") target = byId("tools");
    else if (menu === "tools" && from === "audio") target = byId("audio");
    else if (menu === "tools" && from === "cc") target = byId("cc");
    if (!target || target.disabled) target = strip.querySelector<HTMLButtonElement>("button[data-overlay-action]:not(:disabled)");
    target?.focus();
    scrollIntoViewNearest(target);
  }, [menu, visible]);

  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    props.onShow();
    if (Math.abs(event.deltaY) > Math.abs(event.deltaX) && stripRef.current) stripRef.current.scrollLeft += event.deltaY;
  };

  const heading = currentProgram?.title || channel.name || "";
  const logo = resolveChannelLogo(channel.name, channel.streamIcon);
  const recent = props.history
    .filter((e) => e.channelId !== channel.id && (!props.playlistId || !e.playlistId || e.playlistId === props.playlistId))
    .slice(0, RECENT_LIMIT);
  const audioEnabled = controls.capabilities.audioTracks && controls.audioTracks.length > 1;
  const ccEnabled = controls.capabilities.textTracks;
  const shownAudio = chosenAudio !== undefined ? chosenAudio : controls.selectedAudioTrackId;
  const shownText = chosenText !== undefined ? chosenText : (controls.selectedTextTrackId ?? null);
  const focusScroll = (e: React.FocusEvent<HTMLElement>) => scrollIntoViewNearest(e.currentTarget);
  const action = (id: string) => ({ "data-overlay-action": "", "data-overlay-id": id, className: joinClassNames(ACTION_CLASS, actionButton), onFocus: focusScroll });

  let strip;
  if (menu === "main") {
    strip = (
      <>
        <button type="button" data-testid="fullscreen-back-button" {...action("guide")} onClick={props.onGuide}>
          <Icon name="calendar" className="h-5 w-5" aria-hidden="true" />
          TV Guide
        </button>
        <button
          type="button"
          data-testid="fullscreen-tools-button"
          aria-haspopup="menu"
          {...action("tools")}
          onClick={() => {
            props.onMenuChange(menu === "main" ? "tools" : "main");
            props.onShow();
          }}
        >
          <Icon name="settings" className="h-5 w-5" aria-hidden="true" />
          Tools
        </button>
        {recent.map((entry) => (
          <button
            key={`${entry.playlistId}:${entry.channelId}`}
            type="button"
            {...action(`history-${entry.channelId}`)}
            onClick={() => {
              props.onHistorySelect(entry.playlistId, entry);
              props.onShow();
            }}
          >
            <span className="flex h-6 w-6 items-center justify-center overflow-hidden text-[10px]">
              <ImageWithFallback
                src={resolveChannelLogo(entry.name, entry.streamIcon)}
                alt={`${entry.name} logo`}
                className="h-full w-full object-contain"
                fallback={<span aria-label={`${entry.name} logo`}>{channelInitials(entry.name)}</span>}
                onLoadSuccess={(url) => learnChannelLogo(entry.name, url)}
              />
            </span>
            {`${entry.number ?? ""} ${entry.name}`}
          </button>
        ))}
        <button
          type="button"
          {...action("clear")}
          onClick={() => {
            props.onClearHistory();
            props.onHide();
          }}
        >
          <Icon name="trash2" className="h-5 w-5" aria-hidden="true" />
          Clear
        </button>
      </>
    );
  } else {
    const groupName = menu === "tools" ? "Tools" : menu === "audio" ? "Audio tracks" : "Closed captions";
    const cancel = (
      <button type="button" {...action("cancel")} onClick={props.onMenuBack}>
        Cancel
      </button>
    );
    strip = (
      <div role="menu" aria-label={groupName} className="flex gap-3">
        {menu === "tools" ? (
          <>
            {cancel}
            <button
              type="button"
              role="menuitem"
              aria-pressed={props.isFavorite}
              disabled={!props.onToggleFavorite}
              {...action("favorite")}
              onClick={() => {
                props.onToggleFavorite?.();
                props.onMenuChange("main");
                props.onShow();
              }}
            >
              <Icon name={props.isFavorite ? "star" : "starOutline"} className={joinClassNames("h-5 w-5", props.isFavorite && "fill-current")} aria-hidden="true" />
              {props.isFavorite ? "Remove Favorite" : "Add Favorite"}
            </button>
            {props.pictureInPicture ? (
              <button
                type="button"
                role="menuitem"
                aria-label={pip.active ? "Exit picture-in-picture" : "Enter picture-in-picture"}
                disabled={!pip.available}
                {...action("pip")}
                onClick={() => {
                  void (pip.active ? pip.onExit() : pip.onEnter());
                  props.onMenuChange("main");
                  props.onShow();
                }}
              >
                {pip.active ? "Exit PiP" : "PiP"}
              </button>
            ) : null}
            <button type="button" role="menuitem" disabled={!audioEnabled} {...action("audio")} onClick={() => props.onMenuChange("audio")}>
              <Icon name="audio" className="h-5 w-5" aria-hidden="true" />
              Audio
            </button>
            <button type="button" role="menuitem" disabled={!ccEnabled} {...action("cc")} onClick={() => props.onMenuChange("cc")}>
              <Icon name="cc" className="h-5 w-5" aria-hidden="true" />
              CC
            </button>
          </>
        ) : null}
        {menu === "audio" ? (
          <>
            {controls.audioTracks.map((track) => (
              <button
                key={track.id}
                type="button"
                role="menuitemradio"
                aria-checked={shownAudio === track.id}
                {...action(`audio-${track.id}`)}
                onClick={() => void choose("audio", track.id)}
              >
                {shownAudio === track.id ? <Icon name="check" className="h-4 w-4" aria-hidden="true" /> : null}
                {track.label}
              </button>
            ))}
            {cancel}
          </>
        ) : null}
        {menu === "cc" ? (
          <>
            <button type="button" role="menuitemradio" aria-checked={shownText === null} {...action("cc-off")} onClick={() => void choose("text", null)}>
              {shownText === null ? <Icon name="check" className="h-4 w-4" aria-hidden="true" /> : null}
              Off
            </button>
            {controls.textTracks.map((track) => (
              <button
                key={track.id}
                type="button"
                role="menuitemradio"
                aria-checked={shownText === track.id}
                {...action(`cc-${track.id}`)}
                onClick={() => void choose("text", track.id)}
              >
                {shownText === track.id ? <Icon name="check" className="h-4 w-4" aria-hidden="true" /> : null}
                {track.label}
              </button>
            ))}
            {cancel}
          </>
        ) : null}
      </div>
    );
  }

  const { stats } = props;
  return (
    <div
      data-testid="broadcast-overlay"
      aria-hidden={!visible}
      className={joinClassNames(
        "absolute inset-x-0 bottom-0 p-6 transition-opacity duration-500",
        visible ? "opacity-100" : "pointer-events-none opacity-0",
      )}
    >
      <div ref={props.boxRef} data-testid="broadcast-overlay-box" className="overflow-hidden rounded-xl bg-[#0d1224]/90 shadow-2xl">
        <div className="h-1 bg-gradient-to-r from-blue-500 to-cyan-400" />
        <div className="flex gap-4 p-4">
          {logo ? (
            <ChannelLogo
              name={channel.name}
              src={logo}
              className="h-16 w-16 shrink-0 rounded-lg bg-black/40 text-zinc-400"
            />
          ) : null}
          <div className="min-w-0 flex-1">
            <h2 className="truncate text-xl font-semibold text-white">{heading}</h2>
            <p className="text-sm text-zinc-300">{channel.name}</p>
            {currentProgram?.description ? <p className="line-clamp-2 text-sm text-zinc-400">{currentProgram.description}</p> : null}
            {currentProgram ? <ProgressBar program={currentProgram} /> : null}
          </div>
          <div className="hidden flex-col items-end gap-1 text-xs md:flex">
            <span className="rounded bg-red-600 px-2 py-0.5 font-semibold text-white">LIVE</span>
            {stats.resolution ? <span className="rounded bg-white/10 px-2 py-0.5 text-zinc-200">{stats.resolution}</span> : null}
            {stats.bitrateKbps !== undefined ? (
              <span className="rounded bg-white/10 px-2 py-0.5 text-zinc-200">{`${stats.bitrateKbps.toLocaleString()} kbps`}</span>
            ) : null}
            {stats.codecs ? <span className="rounded bg-white/10 px-2 py-0.5 text-zinc-200">{stats.codecs}</span> : null}
          </div>
        </div>
        <div ref={stripRef} className="flex gap-3 overflow-x-auto px-4 pb-4 [scrollbar-width:none]" onWheel={onWheel}>
          {strip}
        </div>
      </div>
      {nextProgram ? (
        <p data-testid="upcoming-program" className="mt-2 truncate px-2 text-sm text-zinc-300">
          {`${programTimeRange(nextProgram)} ${nextProgram.title}${nextProgram.description ? ` - ${nextProgram.description}` : ""}`}
        </p>
      ) : null}
    </div>
  );
}
