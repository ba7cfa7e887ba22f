#include "net/ip_literal.hpp"

#include <gtest/gtest.h>

namespace orvane::net {
namespace {

struct Ipv4Case {
  const char* text;
  std::optional<std::uint32_t> address;
};

TEST(Ipv4Parser, ReadsEveryNumberForm) {
  const Ipv4Case cases[] = {
      {"127.0.0.1", 0x7F000001},
      {"2130706433", 0x7F000001},
      {"0x7f.1", 0x7F000001},
      {"0177.0.0.1", 0x7F000001},
      {"127.1", 0x7F000001},
      {"127.0.1", 0x7F000001},
      {"0x", 0},
      {"1.2.3.4.", 0x01020304},
      {"4294967295", 0xFFFFFFFF},
      {"4294967296", std::nullopt},
      {"1.256.0.0", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"09", std::nullopt},
      {"0x1g", std::nullopt},
      {"1.2.65536", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ipv4(c.text), c.address) << c.text;
}

TEST(Ipv4Parser, TellsWhetherADomainEndsInANumber) {
  EXPECT_TRUE(ends_in_a_number("a.b.1"));
  EXPECT_TRUE(ends_in_a_number("a.0x"));
  EXPECT_TRUE(ends_in_a_number("a.0xAB."));
  EXPECT_FALSE(ends_in_a_number("1.a"));
  EXPECT_FALSE(ends_in_a_number("a.0xg"));
  EXPECT_FALSE(ends_in_a_number("."));
}

TEST(Ipv6Parser, ReadsCompressionAndEmbeddedIpv4AndWritesTheShortForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"::", "::"},
      {"::1", "::1"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
      {"0:0:1:0:0:1:0:0", "::1:0:0:1:0:0"},
      {"::ffff:127.0.0.1", "::ffff:7f00:1"},
      {"::127.0.0.1", "::7f00:1"},
      {"FE80::0001", "fe80::1"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},
  };
  for (const auto& [text, serialized] : cases) {
    const auto pieces = parse_ipv6(text);
    ASSERT_TRUE(pieces.has_value()) << text;
    EXPECT_EQ(serialize_ipv6(*pieces), serialized) << text;
  }
  for (const char* bad : {":", ":1", "1::2::3", "1:2:3:4:5:6:7:8:9", "::1.2.3", "::01.2.3.4",
                          "::1.2.3.256", "1:2:3:4:5:6:7:1.2.3.4", "12345::", "1:", ""}) {
    EXPECT_FALSE(parse_ipv6(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace orvane::net
