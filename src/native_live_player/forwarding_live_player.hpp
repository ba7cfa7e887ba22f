#pragma once

#include <memory>

#include "native_live_player/live_platform.hpp"

namespace orvane::native_live_player {

// A player in front of another that hands it every call: what stands in front adds only what it
// does when it comes and when it goes.
class ForwardingLivePlayer : public LivePlayer {
 public:
  explicit ForwardingLivePlayer(std::unique_ptr<LivePlayer> inner) : inner_(std::move(inner)) {}

  void set_status_token(std::uint64_t token) override { inner_->set_status_token(token); }
  std::expected<void, std::string> run_command(const std::vector<std::string>& args) override {
    return inner_->run_command(args);
  }
  bool select_track(TrackKind kind, const std::optional<std::string>& id) override {
    return inner_->select_track(kind, id);
  }
  std::vector<PlayerTrack> read_tracks() override { return inner_->read_tracks(); }
  void drain_events(std::vector<PlayerStatus>& statuses) override {
    inner_->drain_events(statuses);
  }
  std::optional<double> playback_position() override { return inner_->playback_position(); }

 protected:
  std::unique_ptr<LivePlayer> inner_;
};

}  // namespace orvane::native_live_player
