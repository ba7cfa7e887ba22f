#include "net/domain_to_ascii.hpp"

#include <gtest/gtest.h>

#include "net/code_points.hpp"
#include "net/url.hpp"
#include "net/wpt_test_data.hpp"

namespace orvane::net {
namespace {

// Each case is run the three ways a page reaches the host parser: the URL constructor and the
// host and hostname setters (which keep the old host on failure).
TEST(DomainToAscii, PassesEveryCaseOfToAscii) {
  const nlohmann::json data = testing::load_wpt_url_data("toascii.json");
  ASSERT_TRUE(data.is_array());
  for (const auto& test : data) {
    if (!test.is_object()) continue;
    const std::string input = test["input"].get<std::string>();
    const bool expect_failure = test["output"].is_null();
    const std::string output = expect_failure ? "" : test["output"].get<std::string>();
    const std::string described = "host " + nlohmann::json(input).dump();

    const auto url = parse_url("https://" + input + "/x");
    if (expect_failure) {
      EXPECT_FALSE(url.has_value()) << described << ": expected failure, got " << url->href();
    } else if (!url) {
      ADD_FAILURE() << described << ": expected " << output << ", got failure";
    } else {
      EXPECT_EQ(url->host_text(), output) << described;
      EXPECT_EQ(url->hostname(), output) << described;
      EXPECT_EQ(url->pathname(), "/x") << described;
      EXPECT_EQ(url->href(), "https://" + output + "/x") << described;
    }

    for (const bool use_hostname : {false, true}) {
      auto target = parse_url("https://x/x");
      ASSERT_TRUE(target.has_value());
      if (use_hostname) {
        target->set_hostname(input);
      } else {
        target->set_host(input);
      }
      EXPECT_EQ(target->hostname(), expect_failure ? "x" : output)
          << described
          << (use_hostname ? " through the hostname setter" : " through the host setter");
    }
  }
}

// Code points first assigned in Unicode 17 (CJK Extension J): unknown to the ICU of this
// platform, which refuses them until it is updated.
bool has_code_point_newer_than_icu(const std::string& text) {
  for (const char32_t c : utf8_to_code_points(text)) {
    if (c >= 0x323B0 && c <= 0x3347F) return true;
  }
  return false;
}

TEST(DomainToAscii, PassesIdnaTestV2) {
  const nlohmann::json data = testing::load_wpt_url_data("IdnaTestV2.json");
  ASSERT_TRUE(data.is_array());
  for (const auto& test : data) {
    if (!test.is_object()) continue;
    const std::string input = test["input"].get<std::string>();
    // An empty host cannot be written into a URL text.
    if (input.empty()) continue;
    const auto url = parse_url("https://" + input + "/x");
    const std::string described = "host " + nlohmann::json(input).dump();
    if (test["output"].is_null() || has_code_point_newer_than_icu(input)) {
      EXPECT_FALSE(url.has_value()) << described << ": expected failure, got " << url->href();
    } else if (!url) {
      ADD_FAILURE() << described << ": expected " << test["output"] << ", got failure";
    } else {
      EXPECT_EQ(url->hostname(), test["output"].get<std::string>()) << described;
    }
  }
}

TEST(DomainToAscii, RefusesForbiddenDomainCodePointsAfterMapping) {
  for (const char* domain : {"exa%mple", "a<b",
                             "a\x7f"
                             "b",
                             "fullwidth\xef\xbc\x85"
                             "percent"}) {
    EXPECT_FALSE(domain_to_ascii(domain).has_value()) << domain;
  }
  EXPECT_EQ(domain_to_ascii("EXAMPLE.com"), "example.com");
}

}  // namespace
}  // namespace orvane::net
