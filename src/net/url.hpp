#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/host.hpp"

namespace orvane::net {

// A URL record of the URL Standard. Every text member holds UTF-8 and is already percent-encoded
// as the parser leaves it.
struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;
  // A list of segments, or one opaque text for URLs such as "mailto:x" or "data:,x".
  std::variant<std::vector<std::string>, std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool operator==(const Url&) const = default;

  bool is_special() const;
  bool has_opaque_path() const;
  bool includes_credentials() const;
  const std::vector<std::string>* path_segments() const;

  // The URL serializer.
  std::string serialize(bool exclude_fragment = false) const;

  // The getters of the Standard's URL API.
  std::string href() const { return serialize(); }
  std::string origin() const;
  std::string protocol() const;
  std::string host_text() const;  // "host": host and port
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;

  // The setters of the Standard's URL API; like it, they ignore values that do not fit.
  // set_href answers false (and changes nothing) when the text does not parse.
  bool set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);
};

// The basic URL parser without a state override. Empty when the text is not a URL.
std::optional<Url> parse_url(std::string_view input);
std::optional<Url> parse_url(std::string_view input, const Url& base);

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace orvane::net
