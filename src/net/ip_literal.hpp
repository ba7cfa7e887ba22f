#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::net {

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// The URL Standard's IPv4 parser: one to four dot-separated numbers, each decimal, octal ("0"
// prefix) or hexadecimal ("0x" prefix), the last one filling the remaining bytes.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);

// True when the last label of a domain is a number, which makes the whole host an IPv4 address
// (or a failure) instead of a domain.
bool ends_in_a_number(std::string_view text);

// The URL Standard's IPv6 parser, for the text between the brackets.
std::optional<Ipv6Pieces> parse_ipv6(std::string_view text);

std::string serialize_ipv4(std::uint32_t address);

// Lower-case hexadecimal pieces with the first longest run of two or more zero pieces written "::".
std::string serialize_ipv6(const Ipv6Pieces& pieces);

}  // namespace orvane::net
