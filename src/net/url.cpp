/*
 * Turns text into Url records and Url records back into text. Both parse_url overloads trim the
 * input and hand it to detail::run_url_parser, which fills a local Url that is returned only on
 * success. The getters derive their text from the fields on each call and store nothing.
 */
#include "net/url.hpp"

#include "net/url_parser.hpp"

namespace orvane::net {

namespace {

std::string_view trim_c0_controls_and_spaces(std::string_view input) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would compare as negative and
  // be trimmed.
  const auto is_trimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_trimmed(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_trimmed(input.back())) input.remove_suffix(1);
  return input;
}

std::optional<Url> parse_with(std::string_view input, const Url* base) {
  Url url;
  // On failure the parser may have filled part of `url` already, so that record is dropped.
  if (!detail::run_url_parser(trim_c0_controls_and_spaces(input), base, url, std::nullopt)) {
    return std::nullopt;
  }
  return url;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<Url> parse_url(std::string_view input) { return parse_with(input, nullptr); }

std::optional<Url> parse_url(std::string_view input, const Url& base) {
  return parse_with(input, &base);
}

// The file scheme has no default port but is special all the same, so it is named separately.
bool Url::is_special() const { return default_port(scheme).has_value() || scheme == "file"; }

bool Url::has_opaque_path() const { return std::holds_alternative<std::string>(path); }

bool Url::includes_credentials() const { return !username.empty() || !password.empty(); }

const std::vector<std::string>* Url::path_segments() const {
  return std::get_if<std::vector<std::string>>(&path);
}

std::string Url::serialize(bool exclude_fragment) const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (includes_credentials()) {
      out += username;
      // A password without a user name still gets its colon, as in "//:pw@x".
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += serialize_host(*host);
    if (port) out += ":" + std::to_string(*port);
  }
  const auto* segments = path_segments();
  // Without the "/." a path starting with an empty segment would read back as a host.
  if (!host && segments != nullptr && segments->size() > 1 && segments->front().empty()) {
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (!exclude_fragment && fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    const auto inner = parse_url(pathname());
    // The inner scheme is http or https at this point, so the recursion goes one level deep at
    // most.
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  // A file URL has no default port and therefore answers "null" even when it has a host.
  if (!default_port(scheme) || !host) return "null";
  std::string out = scheme + "://" + serialize_host(*host);
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_text() const {
  if (!host) return {};
  if (!port) return serialize_host(*host);
  return serialize_host(*host) + ":" + std::to_string(*port);
}

std::string Url::hostname() const { return host ? serialize_host(*host) : std::string{}; }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string{}; }

std::string Url::pathname() const {
  if (const auto* opaque = std::get_if<std::string>(&path)) return *opaque;
  std::string out;
  for (const auto& segment : *path_segments()) out += "/" + segment;
  return out;
}

std::string Url::search() const { return query && !query->empty() ? "?" + *query : std::string{}; }

std::string Url::hash() const {
  return fragment && !fragment->empty() ? "#" + *fragment : std::string{};
}

}  // namespace orvane::net
