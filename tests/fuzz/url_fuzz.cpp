// libFuzzer target for the URL parser. The input is a URL text, optionally preceded by a base URL
// text and a line feed. Whatever parses must serialize to a text that parses back to the same
// record and the same serialization; the setters must leave a URL that still round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/url.hpp"

namespace {

using orvane::net::parse_url;
using orvane::net::Url;

void require_round_trip(const Url& url) {
  const std::string href = url.href();
  const auto again = parse_url(href);
  if (!again || again->href() != href || !(*again == url)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = text.find('\n');
  std::optional<Url> url;
  if (newline != std::string_view::npos) {
    const auto base = parse_url(text.substr(0, newline));
    if (base) {
      require_round_trip(*base);
      url = parse_url(text.substr(newline + 1), *base);
    }
  }
  if (!url) url = parse_url(text);
  if (!url) return 0;
  require_round_trip(*url);

  // Each setter gets the text as its new value, on a fresh copy.
  const std::string_view value =
      newline == std::string_view::npos ? text : text.substr(newline + 1);
  void (Url::*const setters[])(std::string_view) = {
      &Url::set_protocol, &Url::set_username, &Url::set_password,
      &Url::set_host,     &Url::set_hostname, &Url::set_port,
      &Url::set_pathname, &Url::set_search,   &Url::set_hash,
  };
  for (const auto setter : setters) {
    Url changed = *url;
    (changed.*setter)(value);
    const auto reparsed = parse_url(changed.href());
    if (!reparsed || reparsed->href() != changed.href()) std::abort();
  }
  return 0;
}
