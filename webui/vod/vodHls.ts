import Hls from "hls.js";
import { hlsFatalStep, loadPlayerPreferences, vodHlsConfig } from "./videoPlayerRules.ts";

// hls.js set up for a film or an episode: the viewer's audio and caption languages chosen as the
// tracks appear, and fatal errors reloaded or recovered a few times before they end the run.

export interface TrackEntry {
  label: string;
  lang?: string;
}

export interface HlsTracks {
  audioTracks: TrackEntry[];
  subtitleTracks: TrackEntry[];
  selectedAudio: number;
  /** -1 while the captions are off. */
  selectedSubtitle: number;
}

interface VodHlsEvents {
  onManifestLoading: () => void;
  /** The playlist is read and the preferred tracks are chosen: the title may start. */
  onManifestParsed: () => void;
  onTracks: (tracks: HlsTracks) => void;
  /** Told once, when no reload or recovery is left; `run.failed` is set by then. */
  onFatal: (message: string) => void;
}

function trackLabels(tracks: { name?: string; lang?: string }[], kind: "Audio" | "Subtitle"): TrackEntry[] {
  return tracks.map((t, i) => ({ label: t.name || t.lang || `${kind} ${i + 1}`, lang: t.lang }));
}

export function createVodHls(run: { failed?: boolean }, events: VodHlsEvents): Hls {
  const instance = new Hls(vodHlsConfig);
  const refreshTracks = () =>
    events.onTracks({
      audioTracks: trackLabels(instance.audioTracks, "Audio"),
      subtitleTracks: trackLabels(instance.subtitleTracks, "Subtitle"),
      selectedAudio: instance.audioTrack,
      selectedSubtitle: instance.subtitleDisplay ? instance.subtitleTrack : -1,
    });
  const applyPreferences = () => {
    const prefs = loadPlayerPreferences();
    if (prefs.audioLanguage) {
      const index = instance.audioTracks.findIndex((t) => t.lang === prefs.audioLanguage);
      if (index >= 0 && instance.audioTrack !== index) instance.audioTrack = index;
    }
    if (prefs.subtitleLanguage === null) {
      instance.subtitleDisplay = false;
      instance.subtitleTrack = -1;
    } else if (prefs.subtitleLanguage) {
      const index = instance.subtitleTracks.findIndex((t) => t.lang === prefs.subtitleLanguage);
      if (index >= 0) {
        instance.subtitleTrack = index;
        instance.subtitleDisplay = true;
      }
    }
    refreshTracks();
  };
  instance.on(Hls.Events.MANIFEST_LOADING, events.onManifestLoading);
  instance.on(Hls.Events.MANIFEST_PARSED, () => {
    applyPreferences();
    events.onManifestParsed();
  });
  instance.on(Hls.Events.AUDIO_TRACKS_UPDATED, applyPreferences);
  instance.on(Hls.Events.SUBTITLE_TRACKS_UPDATED, applyPreferences);
  instance.on(Hls.Events.AUDIO_TRACK_SWITCHED, refreshTracks);
  instance.on(Hls.Events.SUBTITLE_TRACK_SWITCH, refreshTracks);
  const tries = { network: 0, media: 0 };
  instance.on(Hls.Events.FRAG_LOADED, () => {
    tries.network = 0;
    tries.media = 0;
  });
  instance.on(Hls.Events.ERROR, (_event, data) => {
    if (!data.fatal || run.failed) return;
    const step = hlsFatalStep(data, tries);
    if (step.kind === "reload") {
      tries.network += 1;
      instance.startLoad();
    } else if (step.kind === "recover") {
      tries.media += 1;
      instance.recoverMediaError();
    } else {
      run.failed = true;
      instance.stopLoad();
      events.onFatal(step.message);
    }
  });
  return instance;
}
