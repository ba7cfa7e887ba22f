import { Icon } from "../ui/index.ts";

const OPEN_EXTERNALLY_HINT = "This video format or stream URL could not be played in this window. Try opening it externally.";

interface PlayerFailureScreenProps {
  /** The title has no URL at all, rather than one that would not play. */
  noUrl: boolean;
  message?: string;
  onClose: () => void;
  /** Given, the screen says the title may play outside and offers "Open externally". */
  onOpenExternally?: () => void;
}

export function PlayerFailureScreen({ noUrl, message, onClose, onOpenExternally }: PlayerFailureScreenProps) {
  return (
    <div className="absolute inset-0 flex flex-col items-center justify-center gap-4 bg-black p-8 text-center">
      <Icon name="film" className="h-12 w-12 text-white/60" aria-hidden />
      <h2 className="text-2xl font-semibold">{noUrl ? "No video URL" : "Playback failed"}</h2>
      <p className="max-w-xl text-white/80">
        {noUrl ? "This item has no playable stream URL." : onOpenExternally ? OPEN_EXTERNALLY_HINT : message || "Provider stream could not be played."}
      </p>
      <div className="flex gap-2">
        <button type="button" className="focusable rounded-lg bg-white/10 px-4 py-2" onClick={onClose}>
          Back to details
        </button>
        {onOpenExternally && !noUrl && (
          <button type="button" className="focusable rounded-lg bg-white/10 px-4 py-2" onClick={onOpenExternally}>
            Open externally
          </button>
        )}
      </div>
    </div>
  );
}
