#include "net/target_check.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <boost/asio/use_awaitable.hpp>
#include <memory>

#include "common/run_blocking.hpp"
#include "net/url.hpp"

namespace orvane::net {

namespace {

namespace ip = boost::asio::ip;

bool in_ipv4_range(std::uint32_t address, std::uint32_t network, int prefix_length) {
  const std::uint32_t mask = prefix_length == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix_length);
  return (address & mask) == network;
}

constexpr std::uint32_t ipv4(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

bool is_blocked_ipv4(const ip::address_v4& address, bool allow_private) {
  const std::uint32_t a = address.to_uint();
  if (a == 0 || a == 0xFFFFFFFF || in_ipv4_range(a, ipv4(127, 0, 0, 0), 8) ||
      in_ipv4_range(a, ipv4(169, 254, 0, 0), 16) || in_ipv4_range(a, ipv4(224, 0, 0, 0), 4) ||
      in_ipv4_range(a, ipv4(192, 0, 2, 0), 24) || in_ipv4_range(a, ipv4(198, 51, 100, 0), 24) ||
      in_ipv4_range(a, ipv4(203, 0, 113, 0), 24) || in_ipv4_range(a, ipv4(100, 64, 0, 0), 10)) {
    return true;
  }
  if (allow_private) return false;
  return in_ipv4_range(a, ipv4(10, 0, 0, 0), 8) || in_ipv4_range(a, ipv4(172, 16, 0, 0), 12) ||
         in_ipv4_range(a, ipv4(192, 168, 0, 0), 16) || in_ipv4_range(a, ipv4(0, 0, 0, 0), 8) ||
         in_ipv4_range(a, ipv4(192, 0, 0, 0), 24) || in_ipv4_range(a, ipv4(198, 18, 0, 0), 15) ||
         in_ipv4_range(a, ipv4(240, 0, 0, 0), 4);
}

bool is_blocked_ipv6(const ip::address_v6& address, bool allow_private) {
  if (address.is_v4_mapped()) {
    return is_blocked_ipv4(ip::make_address_v4(ip::v4_mapped, address), allow_private);
  }
  const ip::address_v6::bytes_type b = address.to_bytes();
  if (address.is_unspecified() || address.is_loopback() || b[0] == 0xFF ||
      (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)) {
    return true;
  }
  if (allow_private) return false;
  return (b[0] & 0xFE) == 0xFC || (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8);
}

std::optional<ip::address> literal_address(const Host& host) {
  if (const auto* v4 = std::get_if<Ipv4Address>(&host)) return ip::address_v4(v4->value);
  if (const auto* v6 = std::get_if<Ipv6Address>(&host)) {
    ip::address_v6::bytes_type bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
      bytes[2 * i] = static_cast<unsigned char>(v6->pieces[i] >> 8);
      bytes[2 * i + 1] = static_cast<unsigned char>(v6->pieces[i] & 0xFF);
    }
    return ip::address_v6(bytes);
  }
  return std::nullopt;
}

std::unexpected<std::string> refusal(std::string_view text) {
  return std::unexpected(std::string(text));
}

struct AddrinfoDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

std::vector<ip::address> resolve_with_getaddrinfo(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* raw = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &raw) != 0) return {};
  const std::unique_ptr<addrinfo, AddrinfoDeleter> list(raw);
  std::vector<ip::address> addresses;
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      addresses.emplace_back(ip::address_v4(ntohl(in->sin_addr.s_addr)));
    } else if (entry->ai_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      ip::address_v6::bytes_type bytes{};
      std::copy(std::begin(in6->sin6_addr.s6_addr), std::end(in6->sin6_addr.s6_addr),
                bytes.begin());
      addresses.emplace_back(ip::address_v6(bytes, in6->sin6_scope_id));
    }
  }
  return addresses;
}

}  // namespace

bool is_blocked_ip(const ip::address& address, bool allow_private) {
  return address.is_v4() ? is_blocked_ipv4(address.to_v4(), allow_private)
                         : is_blocked_ipv6(address.to_v6(), allow_private);
}

std::expected<ValidatedTarget, std::string> validate_proxy_target(std::string_view text,
                                                                  bool allow_private) {
  const auto url = parse_url(text);
  if (!url) return refusal(kTargetUrlInvalid);
  if (url->scheme != "http" && url->scheme != "https") return refusal(kTargetSchemeRefused);
  // A special URL always has a host, and http and https have default ports, so neither a missing
  // host nor a missing port can get past the parser.
  ValidatedTarget target{url->hostname(), url->port.value_or(*default_port(url->scheme)),
                         literal_address(*url->host)};
  if (target.host == "localhost") return refusal(kTargetHostRefused);
  if (target.literal && is_blocked_ip(*target.literal, allow_private)) {
    return refusal(kTargetHostRefused);
  }
  return target;
}

HostResolver system_host_resolver() { return resolve_with_getaddrinfo; }

boost::asio::awaitable<std::expected<CheckedTarget, std::string>> check_target_host(
    std::string url, bool allow_private, boost::asio::any_io_executor blocking_executor,
    HostResolver resolver) {
  auto target = validate_proxy_target(url, allow_private);
  if (!target) co_return std::unexpected(std::move(target.error()));
  if (target->literal) {
    co_return CheckedTarget{std::move(target->host),
                            {ip::tcp::endpoint(*target->literal, target->port)}};
  }
  // A named lambda, not a temporary in the co_await: g++ 12 destroys such temporaries twice.
  auto lookup = [resolver = std::move(resolver), host = target->host, port = target->port] {
    return resolver(host, port);
  };
  const std::vector<ip::address> answered =
      co_await common::run_blocking(std::move(blocking_executor), std::move(lookup));
  if (answered.empty()) co_return refusal(kTargetUnresolved);
  CheckedTarget checked{std::move(target->host), {}};
  for (const auto& address : answered) {
    if (is_blocked_ip(address, allow_private)) co_return refusal(kTargetBlockedNetwork);
    checked.addresses.emplace_back(address, target->port);
  }
  co_return checked;
}

}  // namespace orvane::net
