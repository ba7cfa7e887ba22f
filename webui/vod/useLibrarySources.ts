import { useEffect, useState } from "react";
import { readCachedMeta, type Playlist } from "../sources/catalogueCache.ts";

/** The sources the library shows: a source whose cached meta counts none of the type is left out. */
export function useLibrarySources(playlists: Playlist[], type: "vod" | "series", failedDetect: string): Playlist[] {
  const [shownSources, setShownSources] = useState<Playlist[]>([]);
  useEffect(() => {
    let current = true;
    Promise.all(playlists.map(async (p) => ((await readCachedMeta(p.id))?.[type === "vod" ? "vod_count" : "series_count"] === 0 ? undefined : p))).then(
      (kept) => current && setShownSources(kept.filter((p): p is Playlist => Boolean(p))),
      (error: unknown) => {
        console.warn(failedDetect, error);
        if (current) setShownSources([]);
      },
    );
    return () => {
      current = false;
    };
  }, [playlists]);
  return shownSources;
}
