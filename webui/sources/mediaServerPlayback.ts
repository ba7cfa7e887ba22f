// The playback-info request that Emby and Jellyfin answer with the best way to play an item.
import { failureText } from "./mediaServerRequest.ts";

// The device profile of the playback-info request: what the web view plays directly, and HLS
// with H.264 and AAC for everything else.
export const DEVICE_PROFILE = {
  DirectPlayProfiles: [
    { Type: "Video", Container: "mp4,mkv,mov,avi,ts,m2ts,webm", VideoCodec: "h264,hevc,h265,vp9,av1", AudioCodec: "aac,mp3,ac3,eac3,flac,vorbis,opus" },
    { Type: "Audio" },
  ],
  TranscodingProfiles: [{ Type: "Video", Container: "ts", Protocol: "hls", VideoCodec: "h264", AudioCodec: "aac" }],
  SubtitleProfiles: [],
  ResponseProfiles: [],
  CodecProfiles: [],
  ContainerProfiles: [],
};

export interface MediaSourceInfo {
  Id?: string;
  DirectStreamUrl?: string;
  TranscodingUrl?: string;
  SupportsDirectPlay?: boolean;
  SupportsDirectStream?: boolean;
}

export interface PlaybackInfo {
  MediaSources?: MediaSourceInfo[];
  PlaySessionId?: string;
}

/**
 * The item's first media source by the playback-info answer, or undefined where the HLS fallback
 * plays: a server that refuses the request as unauthorised, or one with no media source.
 */
export async function firstMediaSource(
  request: () => Promise<PlaybackInfo>,
): Promise<{ source: MediaSourceInfo; answer: PlaybackInfo } | undefined> {
  let answer: PlaybackInfo;
  try {
    answer = await request();
  } catch (error) {
    if (failureText(error).includes("HTTP 401")) return undefined;
    throw error;
  }
  const source = answer?.MediaSources?.[0];
  return source ? { source, answer } : undefined;
}
