#include "common/semantic_version.hpp"

#include <gtest/gtest.h>

#include <orvane/version.hpp>

namespace orvane::common {
namespace {

TEST(SemanticVersion, ParsesTheProductVersion) {
  const auto version = parse_semantic_version(kVersion);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, (SemanticVersion{0, 18, 1, "", ""}));
  EXPECT_EQ(to_string(*version), "0.18.1");
}

TEST(SemanticVersion, KeepsPreReleaseAndBuildMetadata) {
  const auto version = parse_semantic_version("1.2.3-rc.1+build.5");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, (SemanticVersion{1, 2, 3, "rc.1", "build.5"}));
  EXPECT_EQ(to_string(*version), "1.2.3-rc.1+build.5");
}

TEST(SemanticVersion, RejectsMalformedTexts) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
        " 1.2.3", "1.2.3 ", "v1.2.3", "1.2.99999999999999999999"}) {
    const auto version = parse_semantic_version(text);
    ASSERT_FALSE(version.has_value()) << text;
    EXPECT_EQ(version.error(), "invalid semantic version \"" + std::string(text) + "\"");
  }
}

}  // namespace
}  // namespace orvane::common
