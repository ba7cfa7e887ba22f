/*
 * Builds the test clips by running ffmpeg through the shell on generated pictures and tones, so
 * ffmpeg with libx264 must be installed. The first call of test_media makes them all; later calls
 * share the result.
 */
#include "native_live_player/linux/test_media.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::native_live_player::testing {
namespace {

void run(const std::string& command) {
  // ffmpeg's output is discarded, so the command in the exception is the only clue to a failure.
  if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("test media could not be made: " + command);
  }
}

TestMedia make() {
  TestMedia media;
  media.folder = std::filesystem::temp_directory_path() /
                 ("orvane-live-media-" + std::to_string(getpid()));
  std::filesystem::create_directories(media.folder);
  media.ts = media.folder / "clip.ts";
  media.mkv = media.folder / "tracks.mkv";
  const auto subtitles = media.folder / "subtitles.srt";
  std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:01,500\nHello\n";
  const std::string picture = "-f lavfi -i testsrc=size=160x90:rate=25 ";
  // A key frame every 25 pictures at 25 pictures per second gives one per second.
  run("ffmpeg -y " + picture +
      "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 -preset ultrafast "
      "-pix_fmt yuv420p -g 25 -c:a aac -f mpegts '" + media.ts.string() + "'");
  // The maps number the inputs: 0 is the picture, 1 and 2 the tones, 3 the subtitles. Without them
  // ffmpeg would keep only one audio track.
  run("ffmpeg -y " + picture +
      "-f lavfi -i sine=frequency=440:sample_rate=48000 "
      "-f lavfi -i sine=frequency=660:sample_rate=48000 -i '" + subtitles.string() +
      "' -t 2 -map 0:v -map 1:a -map 2:a -map 3:s -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
      "-c:a aac -c:s srt -metadata:s:a:0 language=eng -metadata:s:a:0 title=Main "
      "-metadata:s:a:1 language=ger '" + media.mkv.string() + "'");
  // Segments can be cut only at key frames, so the one-second key frame spacing is what yields six
  // segments from 6 s. Their name pattern must match TestMedia::segment.
  run("ffmpeg -y " + picture +
      "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 6 -c:v libx264 -preset ultrafast "
      "-pix_fmt yuv420p -g 25 -c:a aac -f hls -hls_time 1 -hls_list_size 0 "
      "-hls_segment_filename '" + (media.folder / "segment%d.ts").string() + "' '" +
      (media.folder / "segments.m3u8").string() + "'");
  return media;
}

// The files last as long as the test process, which removes them as it ends.
struct HeldMedia {
  TestMedia media;
  ~HeldMedia() {
    std::error_code ignored;
    std::filesystem::remove_all(media.folder, ignored);
  }
};

}  // namespace

const TestMedia& test_media() {
  // If make throws, the static stays unset and the next call tries again.
  static const HeldMedia held{make()};
  return held.media;
}

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace orvane::native_live_player::testing
