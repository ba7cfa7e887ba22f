import { invoke, listen } from "../native/index.ts";

// The page side of the local stream proxy: the web view cannot open most non-HLS streams of the
// sources itself, so the shell relays them over a loopback URL.

export interface StreamProxyHandle {
  id: string;
  url: string;
}

/** HLS playlists go direct; everything else over http(s) (MPEG-TS above all) is proxied. */
export function needsStreamProxy(url: string): boolean {
  return /^https?:\/\//i.test(url) && !/\.m3u8($|[?#])/i.test(url) && !/mpegurl/i.test(url);
}

export function proxyFileName(url: string): string {
  try {
    const match = /\.([A-Za-z0-9]+)$/.exec(new URL(url).pathname);
    return match?.[1] ? `stream.${match[1].toLowerCase()}` : "stream.bin";
  } catch {
    return "stream.bin";
  }
}

export async function prepareStreamProxy(url: string): Promise<StreamProxyHandle | undefined> {
  if (!needsStreamProxy(url)) return undefined;
  return invoke<StreamProxyHandle>("prepare_stream_proxy", { url, filename: proxyFileName(url) });
}

export async function releaseStreamProxy(id: string): Promise<void> {
  await invoke("release_stream_proxy", { id });
}

export async function onStreamProxyStarted(listener: (payload: { id: string }) => void): Promise<() => void> {
  try {
    return await listen<{ id: string }>("stream-proxy://started", listener);
  } catch {
    return () => {};
  }
}
