#pragma once

// Small media files for tests, made with ffmpeg in a fresh folder.

#include <filesystem>
#include <string>

namespace orvane::native_live_player::testing {

struct TestMedia {
  std::filesystem::path folder;
  // MPEG-TS, 2 s of picture and one audio track.
  std::filesystem::path ts;
  // Matroska, 2 s of picture, two audio tracks (English titled "Main", German untitled) and an
  // untitled subtitle track without language.
  std::filesystem::path mkv;
  // Six MPEG-TS segments of one second each, of one continuous picture with sound, for live HLS
  // playlists: segment(n) for n in 0..5.
  std::filesystem::path segment(int n) const {
    return folder / ("segment" + std::to_string(n) + ".ts");
  }
};

// Makes the files once per process; answers the same folder afterwards, and removes it as the
// process ends.
const TestMedia& test_media();

std::string read_file(const std::filesystem::path& path);

}  // namespace orvane::native_live_player::testing
