import { useEffect, useRef } from "react";
import { beginReliabilityAttempt } from "../media/reliabilityRecords.ts";
import { text } from "../sources/recordFields.ts";
import { openExternally } from "./externalPlayer.ts";
import { itemKey, type SearchSelection } from "./searchRules.ts";
import { VideoPlayer } from "./VideoPlayer.tsx";

/** The inline film player; the watch is kept as a reliability attempt of the film. */
export function SearchPlayer({ src, selection, onClose }: { src: string; selection: SearchSelection; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const attemptRef = useRef<ReturnType<typeof beginReliabilityAttempt>>(undefined);
  const itemId = itemKey(selection.stream ?? {});
  useEffect(() => {
    const element = box.current;
    if (!element || !itemId) return;
    const attempt = beginReliabilityAttempt({ playlistId: selection.playlistId, type: "movie", itemId, attemptKind: "search" });
    attemptRef.current = attempt;
    // Media events do not bubble; the capture phase still passes the box on the way to the video.
    const listeners: [string, () => void][] = [
      ["loadeddata", () => attempt.markFirstFrame()],
      ["waiting", () => attempt.noteBufferStart()],
      ["playing", () => attempt.noteBufferEnd()],
      ["ended", () => void attempt.finish("normal-end")],
    ];
    for (const [name, listener] of listeners) element.addEventListener(name, listener, true);
    return () => {
      for (const [name, listener] of listeners) element.removeEventListener(name, listener, true);
      void attempt.finish("close");
    };
  }, [src, selection.playlistId, itemId]);
  return (
    <div ref={box} className="contents">
      <VideoPlayer
        src={src}
        testId="search-player"
        embedded
        mediaType="Movie"
        title={selection.title}
        onProgress={() => {}}
        // Element errors, hls.js's fatal errors and the start-up time-out all end here.
        onFailure={() => {
          attemptRef.current?.markError("media");
          void attemptRef.current?.finish("fatal-error");
        }}
        onOpenExternally={() => void openExternally(src, false, text(selection.stream?.container_extension) || undefined)}
        onClose={onClose}
      />
    </div>
  );
}
