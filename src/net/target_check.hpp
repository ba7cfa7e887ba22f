#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Checks of outgoing request targets whose URLs come from the page or from media servers: only
// http and https, never the loopback name, never an address of a network that must not be reached
// from here. The caller connects only to the addresses the check answered, so a name cannot
// resolve one way for the check and another way for the connection.
namespace orvane::net {

inline constexpr std::string_view kTargetUrlInvalid = "stream proxy target URL is invalid";
inline constexpr std::string_view kTargetSchemeRefused =
    "stream proxy target must be http or https";
inline constexpr std::string_view kTargetHostRefused = "stream proxy target host is not allowed";
inline constexpr std::string_view kTargetUnresolved =
    "stream proxy target host could not be resolved";
inline constexpr std::string_view kTargetBlockedNetwork =
    "stream proxy target resolves to a blocked network";

// Whether the address may not be reached. allow_private lets through the private-use,
// this-network, protocol-assignment, benchmarking and reserved IPv4 ranges and the unique-local
// and documentation IPv6 ranges; loopback, link-local, multicast, shared address space and the
// like stay refused either way. IPv4-mapped IPv6 addresses are judged as their IPv4 address.
bool is_blocked_ip(const boost::asio::ip::address& address, bool allow_private);

struct ValidatedTarget {
  std::string host;        // as the URL serializes it: lower case, punycode, IPv6 in brackets
  std::uint16_t port = 0;  // explicit, or the scheme's default
  std::optional<boost::asio::ip::address> literal;  // when the host is an IPv4 or IPv6 literal
};

// Parses and judges the URL without resolving any name.
std::expected<ValidatedTarget, std::string> validate_proxy_target(std::string_view url,
                                                                  bool allow_private);

struct CheckedTarget {
  std::string host;
  std::vector<boost::asio::ip::tcp::endpoint>
      addresses;  // resolver order, each with the URL's port
};

// A blocking name lookup (it runs on the blocking pool). An empty answer means the name did not
// resolve. Tests pass one that maps their names to chosen addresses.
using HostResolver = std::function<std::vector<boost::asio::ip::address>(const std::string& host,
                                                                         std::uint16_t port)>;

// The system's ordinary host-name resolution (getaddrinfo).
HostResolver system_host_resolver();

// Validates the URL, then answers the literal address, or looks the name up on blocking_executor
// and refuses the whole target when any answered address is blocked.
boost::asio::awaitable<std::expected<CheckedTarget, std::string>> check_target_host(
    std::string url, bool allow_private, boost::asio::any_io_executor blocking_executor,
    HostResolver resolver = system_host_resolver());

}  // namespace orvane::net
