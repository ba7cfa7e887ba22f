#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "net/ip_literal.hpp"

namespace orvane::net {

// A host of a URL record, as the URL Standard's host parser produces it.
struct Domain {
  std::string ascii;  // after domain to ASCII: lower case, "xn--" labels
  bool operator==(const Domain&) const = default;
};
struct Ipv4Address {
  std::uint32_t value = 0;
  bool operator==(const Ipv4Address&) const = default;
};
struct Ipv6Address {
  Ipv6Pieces pieces{};
  bool operator==(const Ipv6Address&) const = default;
};
struct OpaqueHost {
  std::string text;  // percent-encoded, of a URL whose scheme is not special
  bool operator==(const OpaqueHost&) const = default;
};
struct EmptyHost {
  bool operator==(const EmptyHost&) const = default;
};

using Host = std::variant<Domain, Ipv4Address, Ipv6Address, OpaqueHost, EmptyHost>;

// The host parser; input is the UTF-8 text of the host, brackets of an IPv6 address included.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// The host serializer: IPv6 addresses in brackets.
std::string serialize_host(const Host& host);

}  // namespace orvane::net
