/*
 * Checks that version texts survive parsing and printing, that malformed ones are refused with the
 * exact message, and that precedence orders a known ascending list.
 */
#include "common/semantic_version.hpp"

#include <gtest/gtest.h>

#include <orvane/version.hpp>

namespace orvane::common {
namespace {

TEST(SemanticVersion, ParsesTheProductVersion) {
  const auto version = parse_semantic_version(kVersion);
  ASSERT_TRUE(version.has_value());
  // The expected numbers are written out, so they have to change together with `kVersion`.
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
  // The cases cover too few and too many numbers, leading zeros, empty identifiers, stray
  // characters and, last, a patch number too large for 64 bits.
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
        " 1.2.3", "1.2.3 ", "v1.2.3", "1.2.99999999999999999999"}) {
    const auto version = parse_semantic_version(text);
    ASSERT_FALSE(version.has_value()) << text;
    EXPECT_EQ(version.error(), "invalid semantic version \"" + std::string(text) + "\"");
  }
}

TEST(SemanticVersion, RanksByPrecedence) {
  // Each version ranks below the next; the last pair ranks equal.
  const char* const ascending[] = {
      "0.18.1",        "0.18.2",         "0.19.0-alpha", "0.19.0-alpha.1", "0.19.0-alpha.beta",
      "0.19.0-beta.2", "0.19.0-beta.11", "0.19.0-rc.1",  "0.19.0",         "1.0.0"};
  // Only neighbours are compared, each in both directions, so a comparison that ignores the order
  // of its arguments would fail too.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto older = parse_semantic_version(ascending[i]);
    const auto newer = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(older && newer);
    EXPECT_LT(compare_precedence(*older, *newer), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare_precedence(*newer, *older), 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Versions differing only in build metadata rank equal here, although `operator==` tells them
  // apart.
  EXPECT_EQ(
      compare_precedence(*parse_semantic_version("1.0.0+a"), *parse_semantic_version("1.0.0+b")),
      0);
}

}  // namespace
}  // namespace orvane::common
