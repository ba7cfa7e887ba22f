import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { needsStreamProxy } from "../media/streamProxy.ts";
import { leaveNativeVideo, useNativeVideo, useNativeVideoDriver } from "../media/useNativeVideo.ts";
import { useStreamProxy } from "../media/useStreamProxy.ts";
import { isAndroid, isIos, isShellPresent } from "../native/platform.ts";
import { PlayerControls } from "./PlayerControls.tsx";
import { PlayerFailureScreen } from "./PlayerFailureScreen.tsx";
import { useImmersiveFullscreen, useOverlayVisibility } from "./playerHooks.ts";
import { PlayerStartupPanel } from "./PlayerStartupPanel.tsx";
import { PlayerTrackMenu, type MenuKind } from "./PlayerTrackMenu.tsx";
import { usePlaybackRun, type PlaybackCallbacks } from "./usePlaybackRun.ts";
import { usePlaybackSource } from "./usePlaybackSource.ts";
import { usePlayerKeys } from "./usePlayerKeys.ts";
import { durationFromMetadata } from "./videoPlayerRules.ts";

export interface VideoPlayerProps extends PlaybackCallbacks {
  src: string;
  testId: string;
  embedded?: boolean;
  mediaType: string;
  title: string;
  subtitle?: string;
  metadata?: string[];
  poster?: string;
  /** Given, the failure screen says the title may play outside and offers "Open externally". */
  onOpenExternally?: () => void;
  onClose: () => void;
}

/** The wall clock, ticking each second while `ticking`. */
function useClock(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return;
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}

export function VideoPlayer(props: VideoPlayerProps) {
  const { src, testId, embedded, mediaType, title, subtitle, poster, onClose } = props;
  const metadata = useMemo(() => props.metadata ?? [], [props.metadata]);
  const propsRef = useRef(props);
  propsRef.current = props;

  const source = usePlaybackSource(src);
  const currentSource = source.current;
  const native = useNativeVideoDriver(src);

  // The path: a native player of the host, else the page through the stream proxy or directly.
  const desktopShell = isShellPresent() && !isIos() && !isAndroid();
  const needsProxy = Boolean(currentSource) && desktopShell && needsStreamProxy(currentSource) && !native.takes(currentSource);
  const proxy = useStreamProxy(currentSource, needsProxy);
  const effectiveUrl = proxy.url;
  const nativeMode = Boolean(effectiveUrl) && /^(https?|asset):/i.test(effectiveUrl ?? "") && native.takes(effectiveUrl ?? "");

  const { completionReported } = source;
  const reportCompletion = useCallback(
    (position: number, duration: number | undefined) => {
      if (completionReported.current) return;
      completionReported.current = true;
      propsRef.current.onProgress(position, duration, true);
    },
    [completionReported],
  );

  useNativeVideo(native, nativeMode ? effectiveUrl : undefined, {
    request: () => ({ title, mediaType, subtitle, metadata, poster, resumePosition: props.resumePosition ?? 0 }),
    onProgress: (position, duration) => propsRef.current.onProgress(position, duration),
    onEnded: reportCompletion,
    onClosed: () => propsRef.current.onClose(),
  });

  // The page's own playback.
  const videoRef = useRef<HTMLVideoElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [menu, setMenu] = useState<MenuKind>();
  const { visible: overlayVisible, showOverlay, hideOverlay } = useOverlayVisibility();
  const pageMode = Boolean(effectiveUrl) && !nativeMode;
  const playback = usePlaybackRun({
    videoRef,
    url: pageMode ? effectiveUrl : undefined,
    proxyId: needsProxy ? proxy.id : undefined,
    source,
    events: propsRef,
    reportCompletion,
  });
  const { status, shownPosition } = playback;
  // Each title's run starts with its menu closed.
  useEffect(() => setMenu(undefined), [effectiveUrl, nativeMode]);
  const now = useClock(Boolean(status));

  const failed = source.failure !== undefined || !currentSource;
  useImmersiveFullscreen(pageMode && !failed);

  const metadataDuration = useMemo(() => durationFromMetadata(metadata), [metadata]);
  const video = videoRef.current;
  let duration = playback.elementDuration;
  // WebKit keeps the duration it answered for a seekable range read before the metadata arrived
  // (0, then growing with the position), so the ranges are left alone until then.
  if (duration === undefined && video && video.readyState >= HTMLMediaElement.HAVE_METADATA && video.seekable?.length > 0) {
    const end = video.seekable.end(video.seekable.length - 1);
    if (end > (video.currentTime || 0) + 60) duration = end;
  }
  duration ??= metadataDuration;

  const seekBy = (seconds: number) => {
    const element = videoRef.current;
    if (!element) return;
    let target = Math.max(0, (element.currentTime || 0) + seconds);
    if (duration !== undefined) target = Math.min(duration, target);
    playback.seekTo(target);
    showOverlay();
  };

  const leave = useCallback(() => {
    if (nativeMode) void leaveNativeVideo().then(() => propsRef.current.onClose());
    else propsRef.current.onClose();
  }, [nativeMode]);

  const openMenu = (kind: MenuKind) => {
    setMenu((open) => (open === kind ? undefined : kind));
  };
  useEffect(() => {
    if (!menu) return;
    const root = menuRef.current;
    const pressed = root?.querySelector<HTMLButtonElement>("button[data-selected='true']:not(:disabled)");
    (pressed ?? root?.querySelector<HTMLButtonElement>("button:not(:disabled)"))?.focus();
  }, [menu]);
  const closingMenu =
    <T,>(choose: (value: T) => void) =>
    (value: T) => {
      choose(value);
      setMenu(undefined);
    };

  usePlayerKeys(menuRef, {
    menuOpen: Boolean(menu),
    overlayVisible,
    nativeMode,
    seekBy,
    togglePlay: playback.togglePlay,
    leave,
    showOverlay,
    hideOverlay,
    closeMenu: () => setMenu(undefined),
  });

  const rootClass = embedded ? "fixed inset-0 z-[1000] bg-black text-white" : "relative h-screen w-full bg-black text-white";

  if (nativeMode) {
    return (
      <div data-testid={testId} className={rootClass}>
        {poster && <img src={poster} alt="" className="absolute inset-0 h-full w-full object-cover opacity-40 blur-xl" />}
        <div className="relative flex items-center gap-4 p-4" data-player-topbar>
          <button type="button" aria-label="Back to details" className="focusable rounded-lg bg-white/10 px-4 py-2" onClick={leave}>
            ← Back to details
          </button>
          <h1 className="text-lg font-semibold">{title}</h1>
        </div>
        {!native.active && <p className="relative p-8 text-center text-white/80">Opening native player…</p>}
      </div>
    );
  }

  const infoLine = [mediaType, [subtitle, ...metadata].filter((entry) => entry).join(" • ")].filter(Boolean).join(" • ");
  const showControls = overlayVisible && status?.step !== "error" && !failed;

  const onPictureClick = (event: ReactMouseEvent) => {
    const target = event.target as HTMLElement;
    if (target.closest("button, [data-player-topbar], [role='dialog']")) return;
    if (overlayVisible) hideOverlay();
    else showOverlay();
  };

  return (
    <div data-testid={testId} className={rootClass} onMouseMove={showOverlay} onClick={onPictureClick}>
      {poster && <img src={poster} alt="" className="absolute inset-0 h-full w-full object-cover opacity-20 blur-xl" />}
      <video
        ref={videoRef}
        className="relative h-full w-full object-contain"
        playsInline
        preload="auto"
        style={{ visibility: pageMode && !failed ? "visible" : "hidden" }}
      />
      {failed && <PlayerFailureScreen noUrl={!currentSource} message={source.failure?.message} onClose={onClose} onOpenExternally={props.onOpenExternally} />}
      {pageMode && !failed && status && <PlayerStartupPanel status={status} now={now} />}
      {pageMode && showControls && (
        <PlayerControls
          title={title}
          infoLine={infoLine}
          position={shownPosition}
          duration={duration}
          now={now}
          paused={playback.paused}
          hasAudioTracks={playback.tracks.audioTracks.length > 0}
          hasSubtitleTracks={playback.tracks.subtitleTracks.length > 0}
          onSeekBy={seekBy}
          onTogglePlay={playback.togglePlay}
          onMenu={openMenu}
          onClose={onClose}
        />
      )}
      {pageMode && !failed && menu && (
        <PlayerTrackMenu
          menu={menu}
          menuRef={menuRef}
          tracks={playback.tracks}
          onAudio={closingMenu(playback.chooseAudio)}
          onSubtitle={closingMenu(playback.chooseSubtitle)}
          onSpeed={closingMenu(playback.chooseSpeed)}
        />
      )}
    </div>
  );
}
