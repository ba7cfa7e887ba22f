/*
 * Vets the text of a stream address in two steps: first the raw characters, then the parsed parts.
 * The raw checks must come first because a parser that follows the URL Standard strips blanks at
 * the ends and drops tabs and newlines, so they would no longer show.
 */
#include "native_live_player/live_url.hpp"

#include "net/url.hpp"

namespace orvane::native_live_player {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Controls below U+0020, DEL and the C1 controls U+0080..U+009F (UTF-8 "\xC2\x80".."\xC2\x9F").
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // C2 85, the bytes of U+0085, is caught here, while C2 A0 passes; the bounds test covers a C2
    // that ends the text.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::expected<void, std::string> validate_live_url(std::string_view text) {
  const std::string invalid = "Live URL is invalid";
  if (text.empty() || is_blank(text.front()) || is_blank(text.back()) || has_control(text)) {
    return std::unexpected(invalid);
  }
  auto url = net::parse_url(text);
  if (!url) return std::unexpected(invalid);
  if ((url->scheme != "http" && url->scheme != "https") || !url->host || url->hostname().empty() ||
      !url->username.empty() || !url->password.empty()) {
    return std::unexpected(std::string("Live URL is not allowed"));
  }
  return {};
}

}  // namespace orvane::native_live_player
