/*
 * Filters the caller's headers through a fixed table of names, dropping the origin-bound ones on
 * requests to another origin and values that hold control characters.
 */
#include "fetch/forwarded_fetch_headers.hpp"

#include <array>
#include <string_view>

namespace orvane::fetch {
namespace {

struct ForwardedName {
  std::string_view name;
  bool same_origin_only;
};

// Names must be in lower case, since the lookup is exact. Keep the size equal to the rows: spare
// elements would hold an empty name and match an empty header name.
constexpr std::array<ForwardedName, 15> kForwarded{{
    {"accept", false},
    {"accept-language", false},
    {"content-type", false},
    {"authorization", true},
    {"x-emby-token", true},
    {"x-emby-authorization", true},
    {"x-plex-token", true},
    {"x-plex-client-identifier", true},
    {"x-plex-platform-version", true},
    {"x-plex-device-name", true},
    {"x-plex-device", true},
    {"x-plex-product", true},
    {"x-plex-version", true},
    {"x-plex-platform", true},
    {"x-plex-provides", true},
}};

const ForwardedName* forwarded_name(std::string_view lower_name) {
  for (const auto& entry : kForwarded) {
    if (entry.name == lower_name) return &entry;
  }
  return nullptr;
}

bool is_sendable_value(std::string_view value) {
  // Unsigned, so that bytes from 0x80 up pass; as negative chars they would count as below 0x20.
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c == 0x7F)) return false;
  }
  return true;
}

}  // namespace

FetchHeaders forwarded_fetch_headers(const std::optional<FetchHeaders>& headers, bool same_origin) {
  FetchHeaders forwarded;
  if (!headers) return forwarded;
  for (const auto& [name, value] : *headers) {
    std::string lower = name;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Every name of the table is a valid header name, so a match needs no further name check.
    const ForwardedName* entry = forwarded_name(lower);
    if (entry == nullptr || (entry->same_origin_only && !same_origin)) continue;
    if (!is_sendable_value(value)) continue;
    // Spellings that differ in case share one key and the last in map order wins: "Accept"
    // replaces "ACCEPT".
    forwarded.insert_or_assign(std::move(lower), value);
  }
  return forwarded;
}

}  // namespace orvane::fetch
