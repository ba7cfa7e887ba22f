import { ImageWithFallback } from "../ui/ImageWithFallback.tsx";
import { learnChannelLogo } from "./channelLogos.ts";

export interface ChannelLogoProps {
  name: string | undefined;
  src: string | undefined;
  // The box's size and type: the picture fills it, "TV" stands in until one loads.
  className: string;
}

// A channel's logo; a picture that loads is remembered for the channel's name, so channels of the
// same name elsewhere show it too.
export function ChannelLogo({ name, src, className }: ChannelLogoProps) {
  return (
    <span className={`flex items-center justify-center overflow-hidden ${className}`}>
      <ImageWithFallback
        src={src}
        alt=""
        className="h-full w-full object-contain"
        fallback="TV"
        onLoadSuccess={(url) => learnChannelLogo(name, url)}
      />
    </span>
  );
}
