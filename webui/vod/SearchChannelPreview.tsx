import { learnChannelLogo, learnedChannelLogo } from "../media/channelLogos.ts";
import { ReliabilityBadge } from "../media/ReliabilityBadge.tsx";
import { reliabilityKey, type ReliabilityReadRecord } from "../media/reliabilityRecords.ts";
import { text } from "../sources/recordFields.ts";
import type { Programme } from "../sources/xmltv.ts";
import { ImageWithFallback } from "../ui/ImageWithFallback.tsx";
import type { SearchSelection } from "./searchRules.ts";

const clock = (seconds: number) => new Date(seconds * 1000).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });

interface SearchChannelPreviewProps {
  selection: SearchSelection;
  channelId: string;
  current?: Programme;
  reliability: Map<string, ReliabilityReadRecord>;
  /** The channel playing small; its logo stands in while it does not. */
  livePreview?: React.ReactNode;
  star: React.ReactNode;
}

/** A found channel: what runs on it now and how its last playback went. */
export function SearchChannelPreview({ selection, channelId, current, reliability, livePreview, star }: SearchChannelPreviewProps) {
  const stream = selection.stream ?? {};
  const name = text(stream.name) || selection.title;
  return (
    <>
      {livePreview ?? (
        <ImageWithFallback
          src={text(stream.stream_icon)}
          fallbackSrc={learnedChannelLogo(name, text(stream.stream_icon))}
          alt={name}
          className="h-24 w-24 object-contain"
          onLoadSuccess={(url) => learnChannelLogo(name, url)}
        />
      )}
      <h2 className="text-2xl font-semibold">{current?.title || name}</h2>
      {channelId && <ReliabilityBadge record={reliability.get(reliabilityKey({ playlistId: selection.playlistId, type: "live", itemId: channelId }))} />}
      <p>{name}</p>
      <p>Channel {selection.channelNumber}</p>
      <p className="text-zinc-400">{current ? `${clock(current.start)} – ${clock(current.stop)}` : "No current EPG program"}</p>
      <p className="text-zinc-400">{[selection.playlistName, selection.meta].filter(Boolean).join(" • ")}</p>
      {star}
      <p className="text-zinc-200">{current ? current.description || "No program description available." : "No current EPG program for this channel."}</p>
    </>
  );
}
