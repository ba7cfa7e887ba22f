import { useEffect, useState } from "react";
import { prepareStreamProxy, releaseStreamProxy } from "./streamProxy.ts";

function releaseProxy(id: string): void {
  releaseStreamProxy(id).catch((error: unknown) => console.warn("[stream-proxy] release failed", error));
}

export interface ProxiedSource {
  /** What the element plays: the proxy's loopback URL, the source itself, or nothing while the proxy is prepared. */
  url?: string;
  /** The relay's id while one carries the source. */
  id?: string;
}

/** Relays `source` through the shell's stream proxy while `needed`, and lets the relay go after. */
export function useStreamProxy(source: string, needed: boolean): ProxiedSource {
  const [proxy, setProxy] = useState<{ source: string; url: string; id?: string }>();
  useEffect(() => {
    if (!needed) return;
    let current = true;
    let heldId: string | undefined;
    prepareStreamProxy(source).then(
      (handle) => {
        if (!current) {
          if (handle) releaseProxy(handle.id);
          return;
        }
        heldId = handle?.id;
        setProxy({ source, url: handle?.url ?? source, id: handle?.id });
      },
      () => {
        if (!current) return;
        console.warn("[stream-proxy] prepare failed, falling back to direct source");
        setProxy({ source, url: source });
      },
    );
    return () => {
      current = false;
      if (heldId) releaseProxy(heldId);
    };
  }, [needed, source]);
  if (!needed) return { url: source };
  return proxy?.source === source ? { url: proxy.url, id: proxy.id } : {};
}
