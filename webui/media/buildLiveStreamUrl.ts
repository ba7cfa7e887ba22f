import type { ProviderSource } from "../sources/providerAdapter.ts";

/**
 * The stream URL of a live channel. Xtream channels are built from the server, the account and the
 * channel id; the Android host's player wants MPEG-TS, everything else plays the HLS form.
 */
export function buildLiveStreamUrl(
  source: ProviderSource | null | undefined,
  channelId: string,
  channelUrl?: string,
  extension?: string,
): string {
  if (!source) return "";
  const { type } = source;
  if ((type === "m3u" || type === "jellyfin" || type === "emby") && channelUrl) return channelUrl;
  if (type === "xstream" && source.username && source.password) {
    const base = (source.url ?? "").replace(/\/+$/, "");
    const id = channelId.replace(/^stream_/, "");
    const ext = extension ?? defaultLiveExtension();
    return `${base}/live/${encodeURIComponent(source.username)}/${encodeURIComponent(source.password)}/${id}.${ext}`;
  }
  return "";
}

function defaultLiveExtension(): string {
  const hasAndroidHost =
    typeof window !== "undefined" && Boolean((window as unknown as { OrvaneAndroidPlayer?: unknown }).OrvaneAndroidPlayer);
  return hasAndroidHost ? "ts" : "m3u8";
}
