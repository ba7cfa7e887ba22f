import { listen } from "../../native/index.ts";
import { needsStreamProxy, prepareStreamProxy, releaseStreamProxy } from "../streamProxy.ts";
import { CommandLiveDriver, type PreparedRequest } from "./commandLiveDriver.ts";
import { LIVE_PLAYBACK_EVENT, type NativeLivePlaybackRequest, type NativeLiveTelemetryEvent } from "./liveDriverTypes.ts";
import { startLiveActionPolling } from "./liveRelays.ts";
import { readValue } from "./liveReplies.ts";

// The desktop shell's libmpv player ("windows-libmpv"): streams other than HLS go through the
// stream proxy, whose steps the driver reports as the attempt's telemetry, and the user's actions
// on the player's own window come from the native action queue, which the page polls.

interface ProxyRecord {
  startedAt: number;
  sourceKind: "direct-ts" | "hls";
}

const sourceKindOf = (url: string): "direct-ts" | "hls" => (/\.ts$/i.test(url.split("?")[0] ?? "") ? "direct-ts" : "hls");
const elapsedSince = (start: number) => Math.max(0, Math.round(performance.now() - start));

export class DesktopLiveDriver extends CommandLiveDriver {
  // The held stream proxy.
  private proxyId: string | undefined;
  private proxySource: string | undefined;
  private proxyUrl: string | undefined;
  private readonly proxyRecords = new Map<string, ProxyRecord>();
  private proxyEventsReady = false;

  constructor() {
    super("windows-libmpv");
  }

  protected override async prepare(input: NativeLivePlaybackRequest): Promise<PreparedRequest> {
    const startedAt = performance.now();
    const { request, replaced, prepMs } = await this.proxied(input);
    this.ensureProxyEvents();
    if (!needsStreamProxy(input.url)) return { request };
    return {
      request,
      afterPlay: (result) => {
        if (!result.ok || !result.attemptId) return;
        this.raise(
          {
            event: replaced ? "proxy-prepared" : "proxy-unavailable",
            sourceKind: sourceKindOf(input.url),
            clientElapsedMs: prepMs ?? elapsedSince(startedAt),
          },
          result.attemptId,
        );
      },
    };
  }

  protected override startRelays(): void {
    super.startRelays();
    startLiveActionPolling();
  }

  // The controls kept for an attempt stay after it is adopted, for as long as it is the current one.
  protected override keepsAdoptedControls(): boolean {
    return true;
  }

  protected override playFailed(): void {
    this.mode = undefined;
  }

  protected override released(): Promise<void> {
    return this.releaseProxy();
  }

  private ensureProxyEvents(): void {
    if (this.proxyEventsReady) return;
    this.proxyEventsReady = true;
    const relay = (event: "proxy-response" | "proxy-first-byte") => (payload: unknown) => {
      const { id } = (readValue(payload) ?? {}) as { id?: string };
      const record = id ? this.proxyRecords.get(id) : undefined;
      if (!record || !id) return;
      this.raise({ event, sourceKind: record.sourceKind, clientElapsedMs: elapsedSince(record.startedAt) });
      if (event === "proxy-first-byte") this.proxyRecords.delete(id);
    };
    void listen("stream-proxy://started", relay("proxy-response")).catch(() => {});
    void listen("stream-proxy://first-byte", relay("proxy-first-byte")).catch(() => {});
  }

  private raise(detail: Omit<NativeLiveTelemetryEvent, "engine">, attemptId = this.attemptId): void {
    const event: NativeLiveTelemetryEvent = { ...(attemptId ? { attemptId } : {}), engine: "windows-libmpv", ...detail };
    window.dispatchEvent(new CustomEvent(LIVE_PLAYBACK_EVENT, { detail: event }));
  }

  /** The request with its URL on the stream proxy when it needs one; the source URL otherwise. */
  private async proxied(request: NativeLivePlaybackRequest): Promise<{ request: NativeLivePlaybackRequest; replaced: boolean; prepMs?: number }> {
    if (!needsStreamProxy(request.url)) return { request, replaced: false };
    if (request.url === this.proxySource && this.proxyUrl) return { request: { ...request, url: this.proxyUrl }, replaced: true };
    const started = performance.now();
    let handle: { id?: string; url?: string } | undefined;
    try {
      handle = await prepareStreamProxy(request.url);
    } catch {
      handle = undefined;
    }
    if (!handle?.id || !handle.url) return { request, replaced: false };
    const previous = this.proxyId;
    this.proxyId = handle.id;
    this.proxySource = request.url;
    this.proxyUrl = handle.url;
    this.proxyRecords.set(handle.id, { startedAt: started, sourceKind: sourceKindOf(request.url) });
    if (previous && previous !== handle.id) {
      this.proxyRecords.delete(previous);
      void releaseStreamProxy(previous).catch(() => {});
    }
    return { request: { ...request, url: handle.url }, replaced: true, prepMs: elapsedSince(started) };
  }

  private async releaseProxy(): Promise<void> {
    const id = this.proxyId;
    this.proxyId = this.proxySource = this.proxyUrl = undefined;
    if (!id) return;
    this.proxyRecords.delete(id);
    await releaseStreamProxy(id).catch(() => {});
  }
}
