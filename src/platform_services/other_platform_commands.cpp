#include "platform_services/other_platform_commands.hpp"

namespace orvane::platform_services {

boost::asio::awaitable<bool> ios_open_vlc(const std::string&) { co_return false; }

boost::asio::awaitable<bool> native_play_video(const NativeVideoPlaybackRequest&) {
  co_return false;
}

boost::asio::awaitable<void> native_close_video() { co_return; }

boost::asio::awaitable<void> native_toggle_pause() { co_return; }

boost::asio::awaitable<bool> native_live_pip(const std::string&) { co_return false; }

}  // namespace orvane::platform_services
