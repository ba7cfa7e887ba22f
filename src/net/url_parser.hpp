#pragma once

#include <optional>
#include <string_view>

#include "net/url.hpp"

// The basic URL parser's state machine, shared by parse_url and the setters.
namespace orvane::net::detail {

enum class ParserState {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Runs the basic URL parser over UTF-8 input on url. Answers false on failure; with a state
// override, url may then be left partly changed, as the Standard's setters allow.
bool run_url_parser(std::string_view input, const Url* base, Url& url,
                    std::optional<ParserState> state_override);

}  // namespace orvane::net::detail
