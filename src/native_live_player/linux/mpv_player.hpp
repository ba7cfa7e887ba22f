#pragma once

// The thin binding to libmpv, loaded at run time from the "libmpv" runtime folder (or the
// system's library when the folder holds none): create and configure the one player, run its
// commands, read and set properties and tracks, and turn its events into player statuses.
// Worker thread only.

#include <mpv/client.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "native_live_player/live_platform.hpp"

namespace orvane::native_live_player {

// Where the picture goes: through the render API into the video surface, or nowhere (a player
// that only decodes, for machines without a display).
enum class MpvVideoOutput { render_api, none };

inline constexpr const char* kMpvLibraryName = "libmpv.so.2";

class MpvPlayer final : public LivePlayer {
 public:
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;
  // mpv_terminate_destroy, then the library is unloaded.
  ~MpvPlayer() override;

  void set_status_token(std::uint64_t token) override { status_token_ = token; }
  std::expected<void, std::string> run_command(const std::vector<std::string>& args) override;
  bool select_track(TrackKind kind, const std::optional<std::string>& id) override;
  std::vector<PlayerTrack> read_tracks() override;
  void drain_events(std::vector<PlayerStatus>& statuses) override;
  std::optional<double> playback_position() override;

  std::optional<std::string> get_property(const char* name);
  // The player handle, for the render context of the video surface.
  mpv_handle* handle() const { return handle_; }
  // Resolves a further entry point of the loaded library (the render API).
  void* symbol(const char* name) const;

  friend std::expected<std::unique_ptr<MpvPlayer>, std::string> create_mpv_player(
      const std::filesystem::path& runtime_folder, std::uint64_t token, MpvVideoOutput output);

 private:
  struct Api {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_set_property_string) set_property_string;
    decltype(&::mpv_get_property_string) get_property_string;
    decltype(&::mpv_free) free;
    decltype(&::mpv_command) command;
    decltype(&::mpv_wait_event) wait_event;
  };
  MpvPlayer(void* library, Api api, mpv_handle* handle, std::uint64_t token)
      : library_(library), api_(api), handle_(handle), status_token_(token) {}
  std::optional<PlayerTrack> read_track(std::size_t n);

  void* library_;
  Api api_;
  mpv_handle* handle_;
  std::uint64_t status_token_;
};

// Loads the library from the runtime folder (the system's when the folder has none), creates
// the player, sets its options and initialises it. Failures leave nothing loaded.
std::expected<std::unique_ptr<MpvPlayer>, std::string> create_mpv_player(
    const std::filesystem::path& runtime_folder, std::uint64_t token, MpvVideoOutput output);

// "track-list/count" as libmpv writes it: an unsigned decimal with an optional "+"; anything
// else counts as 0.
std::size_t parse_mpv_track_count(const std::optional<std::string>& text);

}  // namespace orvane::native_live_player
