/*
 * Turns host text into one of the Host alternatives and back into text. A leading bracket selects
 * IPv6 before is_opaque is looked at. Other opaque input is checked and percent-encoded without
 * being decoded, while the rest is decoded, mapped to ASCII and then told apart as IPv4 address or
 * domain. Parsing reports failure as nullopt.
 */
#include "net/host.hpp"

#include "net/code_points.hpp"
#include "net/domain_to_ascii.hpp"
#include "net/percent_encoding.hpp"

namespace orvane::net {

namespace {

std::optional<Host> parse_opaque_host(std::string_view input) {
  const std::u32string code_points = utf8_to_code_points(input);
  std::string out;
  for (const char32_t c : code_points) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
    append_percent_encoded(out, c, PercentEncodeSet::c0_control);
  }
  // An empty opaque host is a valid result, distinct from the nullopt of a refused one.
  if (out.empty()) return EmptyHost{};
  return OpaqueHost{std::move(out)};
}

}  // namespace

std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
    auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
    if (!pieces) return std::nullopt;
    return Ipv6Address{*pieces};
  }
  if (is_opaque) return parse_opaque_host(input);
  // Decoding the bytes as UTF-8 turns broken sequences into U+FFFD, which UTS #46 refuses.
  const std::string domain = code_points_to_utf8(utf8_to_code_points(percent_decode(input)));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  // The test sees decoded text, so %31 counts as the digit 1. Once it holds, a failed IPv4 parse
  // rejects the host instead of falling back to Domain.
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return Ipv4Address{*address};
  }
  return Domain{std::move(*ascii)};
}

std::string serialize_host(const Host& host) {
  struct Serializer {
    std::string operator()(const Domain& h) const { return h.ascii; }
    std::string operator()(const Ipv4Address& h) const { return serialize_ipv4(h.value); }
    std::string operator()(const Ipv6Address& h) const {
      return "[" + serialize_ipv6(h.pieces) + "]";
    }
    std::string operator()(const OpaqueHost& h) const { return h.text; }
    std::string operator()(const EmptyHost&) const { return {}; }
  };
  return std::visit(Serializer{}, host);
}

}  // namespace orvane::net
