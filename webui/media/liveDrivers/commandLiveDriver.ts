import { invoke, listen } from "../../native/index.ts";
import { LiveControlsStore, type NativeLiveControlsUpdate } from "../liveControlsStore.ts";
import { DeferredStop } from "./deferredStop.ts";
import type { LivePlayResult, NativeLiveDriver, NativeLivePlaybackRequest, NativeLiveSurfaceMode } from "./liveDriverTypes.ts";
import { startLiveTelemetryRelay } from "./liveRelays.ts";
import { isAllowedLiveUrl, parseLivePlayReply, parseLiveUpdateReply, readValue } from "./liveReplies.ts";

// The drivers over named shell commands (the Apple players and the desktop one): one attempt at
// a time, whose controls the store follows; a play made while one starts goes out as an update,
// and a stop answered late voids the play it overtook.

export interface PreparedRequest {
  request: NativeLivePlaybackRequest;
  // Runs with the answer of the play the request went out in.
  afterPlay?(result: LivePlayResult): void;
}

export abstract class CommandLiveDriver implements NativeLiveDriver {
  readonly liveControls: LiveControlsStore;
  protected active = false;
  protected attemptId: string | undefined;
  protected mode: NativeLiveSurfaceMode | undefined;
  private generation = 0;
  private pendingPlay: Promise<LivePlayResult> | null = null;
  private readonly deferred = new DeferredStop();
  private readonly bufferedControls = new Map<string, NativeLiveControlsUpdate>();
  // What a play waits for, so that no event of its attempt goes unheard.
  protected subscriptions: Promise<unknown>;

  constructor(readonly id: "macos-avplayer" | "ios-avplayer" | "windows-libmpv") {
    const select = async (command: string, trackId: string | null, attemptId: string) => {
      try {
        return (await invoke(command, { trackId, attemptId })) === true;
      } catch {
        return false;
      }
    };
    this.liveControls = new LiveControlsStore({
      selectAudioTrack: (trackId, attemptId) => select("native_select_live_audio_track", trackId, attemptId),
      selectTextTrack: (trackId, attemptId) => select("native_select_live_text_track", trackId, attemptId),
    });
    this.subscriptions = listen<unknown>("native-live://controls", (payload) => this.onControls(readValue(payload))).catch(() => {});
  }

  canPlayLive(): boolean {
    return true;
  }

  // The request as it goes out to the shell; the same request, in the same turn, where nothing
  // stands between.
  protected prepare(request: NativeLivePlaybackRequest): PreparedRequest | Promise<PreparedRequest> {
    return { request };
  }

  protected startRelays(): void {
    void startLiveTelemetryRelay().catch(() => {});
  }

  // Whether the controls that came for an attempt before it was adopted stay for a later adoption.
  protected keepsAdoptedControls(): boolean {
    return false;
  }

  protected adopted(_attemptId: string | undefined): void {}

  // Of the plays made while the first starts, whether only the one made last sends its mode.
  protected latestPendingModeWins(): boolean {
    return false;
  }

  protected playFailed(): void {}

  protected async released(): Promise<void> {}

  private onControls(state: unknown): void {
    if (!state || typeof state !== "object") return;
    const update = state as NativeLiveControlsUpdate;
    const attempt = typeof update.attemptId === "string" ? update.attemptId : "";
    if (!attempt) return;
    if (this.active && attempt === this.attemptId) this.liveControls.updateSnapshot(update);
    else this.bufferedControls.set(attempt, update);
  }

  private adopt(attemptId: string | undefined): void {
    if (attemptId !== this.attemptId) {
      this.attemptId = attemptId;
      this.liveControls.transitionAttempt(attemptId);
    }
    if (attemptId) {
      const buffered = this.bufferedControls.get(attemptId);
      if (buffered) {
        this.liveControls.updateSnapshot(buffered);
        if (!this.keepsAdoptedControls()) this.bufferedControls.delete(attemptId);
      }
    }
    for (const key of [...this.bufferedControls.keys()]) if (key !== attemptId) this.bufferedControls.delete(key);
    this.adopted(attemptId);
  }

  private async update(request: NativeLivePlaybackRequest, mode: NativeLiveSurfaceMode): Promise<LivePlayResult> {
    this.deferred.cancel();
    if (!this.active || !isAllowedLiveUrl(request.url)) return { ok: false };
    const generation = this.generation;
    const oldMode = this.mode;
    this.mode = mode;
    try {
      const reply = parseLiveUpdateReply(await invoke("native_update_live", { request }));
      if (generation !== this.generation || !this.active) return { ok: false };
      if (reply.ok) {
        if (reply.attemptId) this.adopt(reply.attemptId);
        return this.attemptId ? { ok: true, attemptId: this.attemptId } : { ok: true };
      }
      this.mode = oldMode;
      return { ok: false };
    } catch {
      if (generation === this.generation && this.active) this.mode = oldMode;
      return { ok: false };
    }
  }

  private withMode(request: NativeLivePlaybackRequest, wanted: NativeLiveSurfaceMode, previous: NativeLiveSurfaceMode | undefined) {
    return request.mode === undefined && previous !== wanted ? { ...request, mode: wanted } : request;
  }

  async playLiveAttempt(input: NativeLivePlaybackRequest): Promise<LivePlayResult> {
    this.deferred.cancel();
    const prepared = this.prepare(input);
    const { request, afterPlay } = prepared instanceof Promise ? await prepared : prepared;
    if (!isAllowedLiveUrl(request.url)) return { ok: false };
    this.startRelays();
    const wanted: NativeLiveSurfaceMode = request.mode ?? "fullscreen";

    if (this.active) return this.update(this.withMode(request, wanted, this.mode), request.mode ?? wanted);
    if (this.pendingPlay) {
      const before = this.mode;
      this.mode = wanted;
      const first = await this.pendingPlay;
      if (!first.ok || !this.active) return { ok: false };
      if (this.latestPendingModeWins() && this.mode !== wanted) return this.attemptId ? { ok: true, attemptId: this.attemptId } : { ok: true };
      return this.update(this.withMode(request, wanted, before), wanted);
    }

    const generation = ++this.generation;
    this.mode = wanted;
    const play = (async (): Promise<LivePlayResult> => {
      await this.subscriptions;
      if (generation !== this.generation) return { ok: false };
      try {
        const answer = await invoke("native_play_live", { request });
        if (generation !== this.generation) return { ok: false };
        const reply = parseLivePlayReply(answer);
        this.active = reply.ok;
        if (!reply.ok) this.playFailed();
        this.adopt(reply.attemptId);
        return reply;
      } catch {
        if (generation === this.generation) {
          this.active = false;
          this.playFailed();
          this.adopt(undefined);
        }
        return { ok: false };
      }
    })();
    this.pendingPlay = play;
    const result = await play;
    if (this.pendingPlay === play) this.pendingPlay = null;
    afterPlay?.(result);
    return result;
  }

  async playLive(request: NativeLivePlaybackRequest): Promise<boolean> {
    return (await this.playLiveAttempt(request)).ok;
  }

  async updateLive(input: NativeLivePlaybackRequest): Promise<void> {
    const prepared = this.prepare(input);
    const { request } = prepared instanceof Promise ? await prepared : prepared;
    await this.update(request, request.mode ?? this.mode ?? "fullscreen");
  }

  previewLiveAttempt(request: NativeLivePlaybackRequest): Promise<LivePlayResult> {
    return this.playLiveAttempt({ ...request, mode: "preview" });
  }

  async previewLive(request: NativeLivePlaybackRequest): Promise<boolean> {
    return (await this.previewLiveAttempt(request)).ok;
  }

  private async stop(): Promise<void> {
    if (!this.active && !this.pendingPlay) {
      await this.released();
      return;
    }
    this.active = false;
    this.adopt(undefined);
    this.mode = undefined;
    this.pendingPlay = null;
    this.generation++;
    await invoke("native_stop_live").catch(() => {});
    await this.released();
  }

  async stopLive(): Promise<void> {
    this.deferred.cancel();
    await this.stop();
  }

  async stopPreview(): Promise<void> {
    if (this.mode !== "preview" || (!this.active && !this.pendingPlay)) return;
    return this.deferred.schedule(() => this.stop());
  }
}
