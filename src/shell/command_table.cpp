/*
 * Registers the commands the web front end can call and finds them by exact name. The constructor
 * files a pointer to each command under the length of its name, and find() then compares only
 * within that one group. command_table() builds the single instance on its first call and hands
 * out the same one afterwards. Bad names are caught while the table is built, which ends the
 * process instead of leaving a command unreachable or ambiguous.
 */
#include "shell/command_table.hpp"

#include <cstdio>
#include <cstdlib>

#include "downloads/download_commands.hpp"
#include "fetch/fetch_url_command.hpp"
#include "fetch/guide_download.hpp"
#include "native_live_player/live_commands.hpp"
#include "platform_services/android_update_download.hpp"
#include "platform_services/device_pairing.hpp"
#include "platform_services/install_apk.hpp"
#include "platform_services/native_auth_state.hpp"
#include "platform_services/open_in_vlc.hpp"
#include "platform_services/other_platform_commands.hpp"
#include "shell/shell_commands.hpp"
#include "stream_proxy/stream_proxy_commands.hpp"

namespace orvane::shell {

// The vector is moved into place before pointers to its elements are taken, and it must not grow
// or be reordered afterwards, or those pointers would dangle. Copying is deleted for the same
// reason: a copied index would still point into the source table.
CommandTable::CommandTable(std::vector<Command> commands) : commands_(std::move(commands)) {
  for (const Command& command : commands_) {
    const auto length = command.name.size();
    // The length tests come first because the length is used as an index below. find() sees only
    // the commands filed so far, so a second "greet" meets the first one in group 5 and is
    // refused, while a command never collides with itself.
    if (length < kShortestName || length > kLongestName || find(command.name) != nullptr) {
      // A string_view need not end in a NUL, so the length is passed along with "%.*s", which
      // expects an int.
      std::fprintf(stderr, "command name %.*s cannot be registered\n", static_cast<int>(length),
                   command.name.data());
      std::abort();
    }
    by_length_[length].push_back(&command);
  }
}

const Command* CommandTable::find(std::string_view name) const {
  // Names come from the caller and may have any length. The array has 31 groups, 0 to 30, so a
  // 31-byte name would index past its end; here it is simply unknown, as is an empty one.
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  // A linear scan of the group; names are unique, so the first match is the only one.
  for (const Command* command : by_length_[name.size()]) {
    if (command->name == name) return command;
  }
  return nullptr;
}

const CommandTable& command_table() {
  namespace ps = platform_services;
  namespace live = native_live_player;
  using ps::DevicePairingState;
  using ps::NativeVideoPlaybackRequest;
  // Each entry names the handler, then the command name, then the arguments as the front end
  // spells them, so renaming a string here breaks its callers. "greet" (5 bytes) and
  // "native_select_live_audio_track" (30) sit exactly on the length limits; a name outside them
  // needs the constants changed too. Some handlers are registered under several names: the "ios_"
  // and "macos_" variants of playback share one function, and native_live_pip answers both
  // entering and leaving. Initialisation of the static is thread-safe.
  static const CommandTable table({
      sync_command<&greet>("greet", text("name")),
      sync_command<&get_update_target>("get_update_target"),
      async_command<&fetch::fetch_url_command>(
          "fetch_url", text("url"), optional_text_map("headers"), optional_u64("timeoutMs"),
          optional_text("method"), optional_text("body")),
      async_command<&fetch::guide_fetch_open>("guide_fetch_open", text("url"),
                                              optional_u64("timeoutMs")),
      async_command<&fetch::guide_fetch_read>("guide_fetch_read", text("id")),
      sync_command<&fetch::guide_fetch_close>("guide_fetch_close", text("id")),
      async_command<&stream_proxy::prepare_stream_proxy>("prepare_stream_proxy", text("url"),
                                                         text("filename")),
      async_command<&stream_proxy::release_stream_proxy>("release_stream_proxy", text("id")),
      sync_command<&live::native_take_live_action>("native_take_live_action"),
      async_command<&live::native_play_live>("native_play_live",
                                             record<live::NativeLivePlaybackRequest>("request")),
      async_command<&live::native_update_live>("native_update_live",
                                               record<live::NativeLivePlaybackRequest>("request")),
      async_command<&live::native_stop_live>("native_stop_live"),
      async_command<&live::native_select_live_audio_track>("native_select_live_audio_track",
                                                           text("trackId"), text("attemptId")),
      async_command<&live::native_select_live_text_track>(
          "native_select_live_text_track", optional_text("trackId"), text("attemptId")),
      async_command<&downloads::start_download_command>(
          "start_download", record<downloads::StartDownloadRequest>("request")),
      async_command<&downloads::probe_download_url>("probe_download_url", text("url")),
      blocking_command<&downloads::list_downloads>("list_downloads"),
      blocking_command<&downloads::get_download>("get_download", text("id")),
      blocking_command<&downloads::cancel_download>("cancel_download", text("id")),
      blocking_command<&downloads::delete_download>("delete_download", text("id")),
      blocking_command<&downloads::prepare_download_playback>("prepare_download_playback",
                                                              text("id")),
      async_command<&downloads::clear_downloads>("clear_downloads"),
      blocking_command<&ps::load_native_auth_state>("load_native_auth_state"),
      blocking_command<&ps::save_native_auth_state>("save_native_auth_state", text("value")),
      blocking_command<&ps::clear_native_auth_state>("clear_native_auth_state"),
      blocking_command<&ps::load_device_pairing_state>("load_device_pairing_state"),
      blocking_command<&ps::save_device_pairing_state>(
          "save_device_pairing_state", record<DevicePairingState>("state")),
      sync_command<&ps::open_in_vlc>("open_in_vlc", text("target"), boolean("local")),
      async_command<&ps::download_android_update>("download_android_update", text("url"),
                                                  optional_text("sha256")),
      sync_command<&ps::install_apk>("install_apk", text("path")),
      async_command<&ps::ios_open_vlc>("ios_open_vlc", text("src")),
      async_command<&ps::native_play_video>("ios_native_play_video",
                                            record<NativeVideoPlaybackRequest>("request")),
      async_command<&ps::native_play_video>("macos_native_play_video",
                                            record<NativeVideoPlaybackRequest>("request")),
      async_command<&ps::native_close_video>("ios_native_close_video"),
      async_command<&ps::native_close_video>("macos_native_close_video"),
      async_command<&ps::native_toggle_pause>("ios_native_toggle_pause"),
      async_command<&ps::native_toggle_pause>("macos_native_toggle_pause"),
      async_command<&ps::native_live_pip>("ios_native_enter_live_pip", text("attemptId")),
      async_command<&ps::native_live_pip>("ios_native_exit_live_pip", text("attemptId")),
      async_command<&ps::native_live_pip>("macos_native_enter_live_pip", text("attemptId")),
      async_command<&ps::native_live_pip>("macos_native_exit_live_pip", text("attemptId")),
  });
  // The table lives until the program exits, so pointers obtained from find() can be kept.
  return table;
}

}  // namespace orvane::shell
