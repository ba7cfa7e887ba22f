#pragma once

// The commands that the iOS and macOS builds serve with their native players. The front end is
// shared with those builds, so the same names answer here, each with its fixed "not done"
// value and no effect.

#include <boost/asio/awaitable.hpp>
#include <string>

#include "platform_services/native_video_playback_request.hpp"

namespace orvane::platform_services {

boost::asio::awaitable<bool> ios_open_vlc(const std::string& src);
boost::asio::awaitable<bool> native_play_video(const NativeVideoPlaybackRequest& request);
boost::asio::awaitable<void> native_close_video();
boost::asio::awaitable<void> native_toggle_pause();
boost::asio::awaitable<bool> native_live_pip(const std::string& attempt_id);

}  // namespace orvane::platform_services
