/*
 * Loads libmpv at run time and wraps one mpv handle as a live player. Creation opens the library,
 * looks up its functions, sets the options and initializes, in that order, and a failed step
 * undoes the ones before it. The finished player owns both the handle and the library. Commands,
 * track choices and property reads go straight to the handle, while news comes back only when
 * drain_events is called, as statuses marked with the token of the player. A failure in libmpv
 * reaches the caller as an error text, false, a missing value or a failed status.
 */
#include "native_live_player/linux/mpv_player.hpp"

#include <dlfcn.h>

#include <limits>

#include "common/utf8_lossy.hpp"

namespace orvane::native_live_player {
namespace {

const std::string kNotLoaded = "bundled libmpv could not be loaded";
const std::string kMissingApi = "bundled libmpv is missing a required API";
const std::string kNotCreated = "libmpv failed to create a player";
const std::string kOptionRejected = "libmpv rejected a required player option";
const std::string kNotInitialized = "libmpv failed to initialize";
const std::string kInvalidCommand = "libmpv command is invalid";
const std::string kCommandRejected = "libmpv rejected a playback command";

// A bundled copy wins, and if it exists but does not load, the system's library is not tried. An
// error while looking for the file counts as not found. RTLD_NOW makes unresolved symbols fail
// here and not in a later call.
void* open_library(const std::filesystem::path& runtime_folder) {
  std::error_code error;
  const auto bundled = runtime_folder / kMpvLibraryName;
  if (std::filesystem::exists(bundled, error)) {
    return dlopen(bundled.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return dlopen(kMpvLibraryName, RTLD_NOW | RTLD_LOCAL);
}

// The type comes from the field passed in, so the signature is whatever Api declares; dlsym only
// checks that the name exists.
template <class F>
bool resolve(void* library, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}

}  // namespace

// Anything that is not a plain number gives 0, so the loop over the tracks simply does not run:
// "+12" gives 12, while "", "+", "-1" and "3x" give 0.
std::size_t parse_mpv_track_count(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::size_t count = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::size_t>(c - '0');
    // Checked before multiplying, because the sum itself would wrap around. With 64 bits,
    // 1844674407370955161 followed by 5 is exactly the maximum and passes, while the same number
    // followed by 6 gives 0.
    if (count > (std::numeric_limits<std::size_t>::max() - digit) / 10) return 0;
    count = count * 10 + digit;
  }
  return count;
}

std::expected<std::unique_ptr<MpvPlayer>, std::string> create_mpv_player(
    const std::filesystem::path& runtime_folder, std::uint64_t token, MpvVideoOutput output) {
  void* library = open_library(runtime_folder);
  if (!library) return std::unexpected(kNotLoaded);
  MpvPlayer::Api api{};
  // All entries are required, so the rest of the code can call them without checking for null.
  if (!resolve(library, "mpv_create", api.create) ||
      !resolve(library, "mpv_initialize", api.initialize) ||
      !resolve(library, "mpv_terminate_destroy", api.terminate_destroy) ||
      !resolve(library, "mpv_set_option_string", api.set_option_string) ||
      !resolve(library, "mpv_set_property_string", api.set_property_string) ||
      !resolve(library, "mpv_get_property_string", api.get_property_string) ||
      !resolve(library, "mpv_free", api.free) || !resolve(library, "mpv_command", api.command) ||
      !resolve(library, "mpv_wait_event", api.wait_event)) {
    dlclose(library);
    return std::unexpected(kMissingApi);
  }
  mpv_handle* handle = api.create();
  if (!handle) {
    dlclose(library);
    return std::unexpected(kNotCreated);
  }
  const bool rendered = output == MpvVideoOutput::render_api;
  // These must be set before mpv_initialize, which is when configuration and scripts would be
  // loaded. "idle" keeps the player alive with no file loaded, and "keep-open" set to "no" lets
  // the end of a stream arrive as an event instead of a pause on the last picture.
  std::vector<std::pair<const char*, const char*>> options = {
      {"vo", rendered ? "libmpv" : "null"},
      {"hwdec", "auto-safe"},
      {"idle", "yes"},
      {"keep-open", "no"},
      {"terminal", "no"},
      {"msg-level", "all=no"},
      {"input-default-bindings", "no"},
      {"input-cursor", "no"},
      // The system's libmpv reads the user's mpv configuration and starts its built-in Lua
      // scripts on threads of their own that can outlive mpv_terminate_destroy; the player
      // needs neither, and a script thread still running when the library is unloaded brings
      // the program down.
      {"config", "no"},
      {"load-scripts", "no"},
      {"osc", "no"},
      {"ytdl", "no"},
      {"load-stats-overlay", "no"},
      {"load-osd-console", "no"},
      {"load-auto-profiles", "no"},
  };
  if (!rendered) options.emplace_back("ao", "null");
  for (const auto& [name, value] : options) {
    // A single refused option fails the whole creation, so a name added above must be known to
    // every libmpv this runs with.
    if (api.set_option_string(handle, name, value) < 0) {
      api.terminate_destroy(handle);
      dlclose(library);
      return std::unexpected(kOptionRejected);
    }
  }
  if (api.initialize(handle) < 0) {
    api.terminate_destroy(handle);
    dlclose(library);
    return std::unexpected(kNotInitialized);
  }
  return std::unique_ptr<MpvPlayer>(new MpvPlayer(library, api, handle, token));
}

MpvPlayer::~MpvPlayer() {
  // The handle goes first, because the code that takes it down lives in the library that is
  // unloaded next.
  api_.terminate_destroy(handle_);
  dlclose(library_);
}

// The address is valid only while the library is loaded, so it must not be used after this player
// is gone.
void* MpvPlayer::symbol(const char* name) const { return dlsym(library_, name); }

std::expected<void, std::string> MpvPlayer::run_command(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) {
    // A C string ends at the first zero byte, so libmpv would silently get a shortened argument.
    // Such a command is refused before anything is sent.
    if (arg.find('\0') != std::string::npos) return std::unexpected(kInvalidCommand);
    argv.push_back(arg.c_str());
  }
  // libmpv finds the end of the list by this null. The pointers refer to the strings in `args`,
  // which stay in place during the call.
  argv.push_back(nullptr);
  if (api_.command(handle_, argv.data()) < 0) return std::unexpected(kCommandRejected);
  return {};
}

bool MpvPlayer::select_track(TrackKind kind, const std::optional<std::string>& id) {
  // "no" is mpv's own value for switching a track kind off.
  const std::string value = id.value_or("no");
  if (value.find('\0') != std::string::npos) return false;
  return api_.set_property_string(handle_, kind == TrackKind::audio ? "aid" : "sid",
                                  value.c_str()) >= 0;
}

std::optional<std::string> MpvPlayer::get_property(const char* name) {
  char* value = api_.get_property_string(handle_, name);
  if (!value) return std::nullopt;
  // The text is copied before it is released, and it has to be released by libmpv's own function
  // because libmpv allocated it.
  std::string text = common::to_utf8_lossy(value);
  api_.free(value);
  return text;
}

std::optional<PlayerTrack> MpvPlayer::read_track(std::size_t n) {
  const std::string prefix = "track-list/" + std::to_string(n) + "/";
  const auto read = [&](const char* field) {
    auto value = get_property((prefix + field).c_str());
    // An empty tag counts as missing, so the label below moves on to the next choice instead of
    // staying blank.
    if (value && value->empty()) value.reset();
    return value;
  };
  const auto type = get_property((prefix + "type").c_str());
  // Video tracks end here, and so does an index that no longer exists, since its type has no
  // value.
  if (type != "audio" && type != "sub") return std::nullopt;
  const bool audio = type == "audio";
  auto id = get_property((prefix + "id").c_str());
  if (!id) return std::nullopt;
  auto lang = read("lang");
  auto title = read("title");
  auto codec = read("codec");
  // Fields are filled in the order written, so the label copies the language before the next field
  // moves it away. A track with no title and the language "eng" gets "eng" for both.
  PlayerTrack track{
      .id = std::move(*id),
      .label = title ? *title : lang ? *lang : codec ? *codec : audio ? "Audio" : "Subtitles",
      .language = std::move(lang),
      .selected = get_property((prefix + "selected").c_str()) == "yes",
      .kind = audio ? TrackKind::audio : TrackKind::text,
  };
  return track;
}

std::vector<PlayerTrack> MpvPlayer::read_tracks() {
  std::vector<PlayerTrack> tracks;
  const auto count = parse_mpv_track_count(get_property("track-list/count"));
  for (std::size_t n = 0; n < count; ++n) {
    // The list can change between reading the count and reading an entry, so an entry that cannot
    // be read is skipped.
    if (auto track = read_track(n)) tracks.push_back(std::move(*track));
  }
  return tracks;
}

std::optional<double> MpvPlayer::playback_position() {
  const auto text = get_property("time-pos");
  if (!text) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(text->c_str(), &end);
  // The whole text must be a number: "12.5" is accepted, while "" and "12.5s" give no position.
  if (end == text->c_str() || *end != '\0') return std::nullopt;
  return seconds;
}

void MpvPlayer::drain_events(std::vector<PlayerStatus>& statuses) {
  const auto send = [&](PlayerStatusCode code) { statuses.push_back({status_token_, code}); };
  for (;;) {
    // The timeout of 0 makes this return at once, and the loop goes on until nothing is waiting.
    // The event belongs to libmpv and is valid only until the next call, so its data is read
    // within the same pass.
    const mpv_event* event = api_.wait_event(handle_, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) return;
    switch (event->event_id) {
      case MPV_EVENT_SHUTDOWN:
        // libmpv answers nothing else once it has shut down.
        send(PlayerStatusCode::failed);
        return;
      case MPV_EVENT_START_FILE:
        send(PlayerStatusCode::buffering_started);
        break;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event->data);
        if (!end) break;
        // Other reasons, such as a stop command, send nothing, so a stream that is stopped on
        // purpose is not taken for one that ended or failed.
        if (end->reason == MPV_END_FILE_REASON_EOF) {
          send(PlayerStatusCode::ended);
        } else if (end->reason == MPV_END_FILE_REASON_ERROR && end->error < 0) {
          send(PlayerStatusCode::failed);
        }
        break;
      }
      case MPV_EVENT_PLAYBACK_RESTART:
        // mpv also reports a restart after a seek, so first_frame can be sent more than once for a
        // stream, and the receiver has to pick out the first.
        send(PlayerStatusCode::playback_restarted);
        send(PlayerStatusCode::first_frame);
        break;
      default:
        break;
    }
  }
}

}  // namespace orvane::native_live_player
