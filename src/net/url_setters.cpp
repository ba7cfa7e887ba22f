/*
 * Changes one part of an already parsed Url in place. Credentials are percent-encoded and stored
 * directly, while most other parts run the shared parser from the state for that part. Those runs
 * drop the parser's answer, so a caller learns of refused input only by reading the Url back.
 */
#include "net/percent_encoding.hpp"
#include "net/url.hpp"
#include "net/url_parser.hpp"

namespace orvane::net {

namespace {

using detail::ParserState;
using detail::run_url_parser;

bool cannot_have_credentials_or_port(const Url& url) {
  return !url.host || std::holds_alternative<EmptyHost>(*url.host) || url.scheme == "file";
}

std::string_view without_leading(std::string_view value, char c) {
  if (value.starts_with(c)) value.remove_prefix(1);
  return value;
}

}  // namespace

bool Url::set_href(std::string_view value) {
  // Parsing into a separate value first leaves this Url untouched when the new text is invalid.
  auto parsed = parse_url(value);
  if (!parsed) return false;
  *this = std::move(*parsed);
  return true;
}

void Url::set_protocol(std::string_view value) {
  // The scheme states end at a colon, so "https" is passed as "https:".
  run_url_parser(std::string(value) + ":", nullptr, *this, ParserState::scheme_start);
}

void Url::set_username(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return;
  username = percent_encode(value, PercentEncodeSet::userinfo);
}

void Url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return;
  password = percent_encode(value, PercentEncodeSet::userinfo);
}

void Url::set_host(std::string_view value) {
  if (has_opaque_path()) return;
  run_url_parser(value, nullptr, *this, ParserState::host);
}

void Url::set_hostname(std::string_view value) {
  if (has_opaque_path()) return;
  run_url_parser(value, nullptr, *this, ParserState::hostname);
}

void Url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return;
  // Empty text removes the port; the parser is not asked.
  if (value.empty()) {
    port.reset();
    return;
  }
  run_url_parser(value, nullptr, *this, ParserState::port);
}

void Url::set_pathname(std::string_view value) {
  if (has_opaque_path()) return;
  // The old segments must go first, since the parser appends to path.
  path = std::vector<std::string>{};
  run_url_parser(value, nullptr, *this, ParserState::path_start);
}

void Url::set_search(std::string_view value) {
  if (value.empty()) {
    query.reset();
    return;
  }
  // Present but empty differs from absent: "?" alone leaves an empty query, "" leaves none.
  query = std::string{};
  run_url_parser(without_leading(value, '?'), nullptr, *this, ParserState::query);
}

void Url::set_hash(std::string_view value) {
  if (value.empty()) {
    fragment.reset();
    return;
  }
  fragment = std::string{};
  run_url_parser(without_leading(value, '#'), nullptr, *this, ParserState::fragment);
}

}  // namespace orvane::net
