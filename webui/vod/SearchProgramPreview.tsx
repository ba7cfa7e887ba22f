import { text } from "../sources/recordFields.ts";
import { ImageWithFallback } from "../ui/ImageWithFallback.tsx";
import type { SearchSelection } from "./searchRules.ts";

/** A found guide programme: its channel's logo, its times and its description. */
export function SearchProgramPreview({ selection, star }: { selection: SearchSelection; star: React.ReactNode }) {
  const stream = selection.stream ?? {};
  const program = selection.program!;
  return (
    <>
      <ImageWithFallback src={text(stream.stream_icon)} fallbackSrc={program.icon} alt={selection.channelName || "Channel logo"} className="h-16 w-16 object-contain" />
      <p className="text-sm uppercase tracking-widest text-zinc-400">Program</p>
      <h2 className="text-2xl font-semibold">{program.title}</h2>
      {star}
      <p>{selection.meta}</p>
      <p>
        <span className="text-zinc-400">Playlist:</span> {selection.playlistName}
      </p>
      <p>
        <span className="text-zinc-400">Category:</span> {selection.categoryName || "Unavailable"}
      </p>
      <p>
        <span className="text-zinc-400">Channel:</span> {selection.channelName || program.channel_id || "Unavailable"}
      </p>
      <p className="text-zinc-200">{program.description || "No program description available."}</p>
    </>
  );
}
