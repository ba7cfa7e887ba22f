// The audio and text tracks of the current native playback attempt, for the overlay menus. State
// of another attempt never lands here: after a stop nothing is taken until an attempt id is set.

export interface NativeLiveTrack {
  id: string;
  label: string;
  language?: string;
  selected: boolean;
}

export interface NativeLiveControlCapabilities {
  audioTracks: boolean;
  textTracks: boolean;
  pictureInPicture: boolean;
}

export interface NativeLiveControlsState {
  attemptId?: string;
  audioTracks: NativeLiveTrack[];
  textTracks: NativeLiveTrack[];
  selectedAudioTrackId?: string | null;
  selectedTextTrackId?: string | null;
  capabilities: NativeLiveControlCapabilities;
}

export type NativeLiveControlsUpdate = Partial<NativeLiveControlsState> & { reset?: boolean };

export type LivePictureInPictureState = "available" | "unavailable" | "entering" | "active" | "exiting";

export interface LivePictureInPicture {
  readonly canEnter: boolean;
  readonly state: LivePictureInPictureState;
  enter(): Promise<boolean>;
  exit(): Promise<boolean>;
  subscribe(listener: (state: LivePictureInPictureState) => void): () => void;
}

export interface LiveControlsStoreOptions {
  selectAudioTrack?: (trackId: string, attemptId: string) => boolean | Promise<boolean>;
  selectTextTrack?: (trackId: string | null, attemptId: string) => boolean | Promise<boolean>;
  pictureInPicture?: boolean;
}

function copyState(state: NativeLiveControlsState): NativeLiveControlsState {
  const copy: NativeLiveControlsState = {
    ...state,
    audioTracks: (state.audioTracks ?? []).map((t) => ({ ...t })),
    textTracks: (state.textTracks ?? []).map((t) => ({ ...t })),
    capabilities: { ...state.capabilities },
  };
  if (copy.attemptId === undefined) delete copy.attemptId;
  return copy;
}

function emptyState(pictureInPicture: boolean, attemptId?: string): NativeLiveControlsState {
  const state: NativeLiveControlsState = {
    audioTracks: [],
    textTracks: [],
    capabilities: { audioTracks: false, textTracks: false, pictureInPicture },
  };
  if (attemptId) state.attemptId = attemptId;
  return state;
}

export class LiveControlsStore {
  private snapshot: NativeLiveControlsState;
  private waiting = false;
  private readonly listeners = new Set<(state: NativeLiveControlsState) => void>();
  pictureInPicture?: LivePictureInPicture;

  constructor(private readonly options: LiveControlsStoreOptions = {}) {
    this.snapshot = emptyState(options.pictureInPicture ?? false);
  }

  getSnapshot(): NativeLiveControlsState {
    return copyState(this.snapshot);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener(copyState(this.snapshot));
  }

  transitionAttempt(attemptId?: string): void {
    this.waiting = true;
    this.snapshot = emptyState(this.snapshot.capabilities?.pictureInPicture ?? false, attemptId);
    this.notify();
  }

  updateSnapshot(update: NativeLiveControlsUpdate): void {
    if (update.reset === true) {
      this.transitionAttempt();
      return;
    }
    const held = this.snapshot.attemptId;
    if (held && update.attemptId !== held) return;
    if (this.waiting && !held) return;
    this.waiting = false;
    const { reset: _reset, ...state } = update;
    this.snapshot = copyState({
      ...state,
      audioTracks: state.audioTracks ?? [],
      textTracks: state.textTracks ?? [],
      capabilities: { audioTracks: false, textTracks: false, pictureInPicture: false, ...state.capabilities },
    });
    this.notify();
  }

  async selectAudioTrack(trackId: string, attemptId: string): Promise<boolean> {
    if (!attemptId || attemptId !== this.snapshot.attemptId) return false;
    if (!this.snapshot.audioTracks.some((t) => t.id === trackId)) return false;
    const select = this.options.selectAudioTrack;
    if (!select) return false;
    const answer = await select(trackId, attemptId);
    return Boolean(answer) && attemptId === this.snapshot.attemptId;
  }

  async selectTextTrack(trackId: string | null, attemptId: string): Promise<boolean> {
    if (!attemptId || attemptId !== this.snapshot.attemptId) return false;
    if (trackId !== null && !this.snapshot.textTracks.some((t) => t.id === trackId)) return false;
    const select = this.options.selectTextTrack;
    if (!select) return false;
    const answer = await select(trackId, attemptId);
    return Boolean(answer) && attemptId === this.snapshot.attemptId;
  }

  subscribe(listener: (state: NativeLiveControlsState) => void): () => void {
    this.listeners.add(listener);
    listener(copyState(this.snapshot));
    return () => void this.listeners.delete(listener);
  }
}
