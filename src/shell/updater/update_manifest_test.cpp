/*
 * Tests the choice of an update from a manifest and the date-time check it relies on. The
 * manifests are judged against one running version, 0.18.1, and most cases stand in tables whose
 * failing entry is printed with the assertion. Nothing is downloaded, so the URLs and signatures
 * are plain text to compare.
 */
#include "shell/updater/update_manifest.hpp"

#include <gtest/gtest.h>

namespace orvane::shell::updater {
namespace {

const common::SemanticVersion kRunning{0, 18, 1, "", ""};

// `extra` lands between the version and the platforms, so it must be whole members with a trailing
// comma. The second platform has no signature and a field the record does not declare, so the
// cases that succeed also show that neither spoils the manifest for another target.
std::string manifest(std::string_view version, std::string_view extra = "") {
  return R"({"version":")" + std::string(version) + R"(",)" + std::string(extra) +
         R"("platforms":{"linux-x86_64":{"url":"https://orvane.tv/p.tar.gz","signature":"c2ln"},)"
         R"("androidtv-arm64":{"url":"https://orvane.tv/a.apk","sha256":"00"}}})";
}

TEST(SelectUpdate, OffersOnlyANewerVersionForTheTarget) {
  struct Case {
    std::string text;
    std::string target;
    std::optional<std::string> offered;  // the offered version, none for no update
  };
  // Covers newer, equal and older versions, pre-releases below and above the running version, and
  // a target the manifest lacks.
  const Case cases[] = {
      {manifest("0.19.0"), "linux-x86_64", "0.19.0"},
      {manifest("v0.18.2"), "linux-x86_64", "v0.18.2"},
      {manifest("0.18.1"), "linux-x86_64", std::nullopt},
      {manifest("0.18.0"), "linux-x86_64", std::nullopt},
      {manifest("0.18.1-rc.1"), "linux-x86_64", std::nullopt},
      {manifest("0.19.0-rc.1"), "linux-x86_64", "0.19.0-rc.1"},
      {manifest("0.19.0", R"("pub_date":"2026-12-31T02:10:29.5+01:00",)"), "linux-x86_64",
       "0.19.0"},
      {manifest("0.19.0"), "windows-x86_64", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto selected = select_update(c.text, c.target, kRunning);
    // There are two layers: the outer value says that the manifest was accepted, the inner one
    // whether it offers something.
    ASSERT_TRUE(selected.has_value()) << c.text << ": " << selected.error();
    if (!c.offered) {
      EXPECT_FALSE(selected->has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(selected->has_value()) << c.text;
    EXPECT_EQ((*selected)->version, *c.offered);
    EXPECT_EQ((*selected)->url, "https://orvane.tv/p.tar.gz");
    EXPECT_EQ((*selected)->signature, "c2ln");
  }
}

TEST(SelectUpdate, RefusesMalformedManifests) {
  // The messages are compared as prefixes, because details from the parsers can follow them.
  // 2026-02-29 has the right shape but is no calendar day.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "the update manifest is not valid JSON"},
      {R"({"platforms":{}})", "the update manifest is invalid: missing field `version`"},
      {manifest("0.19"), "the update manifest's version is invalid"},
      {manifest("0.19.0", R"("pub_date":"31 December 2026",)"),
       "the update manifest's pub_date is not an RFC 3339 date-time"},
      {manifest("0.19.0", R"("pub_date":"2026-02-29T00:00:00Z",)"),
       "the update manifest's pub_date is not an RFC 3339 date-time"},
  };
  for (const auto& [text, message] : cases) {
    const auto selected = select_update(text, "linux-x86_64", kRunning);
    ASSERT_FALSE(selected.has_value()) << text;
    EXPECT_TRUE(selected.error().starts_with(message)) << selected.error();
  }
  // The version is newer and the target is present, so the missing signature alone causes the
  // refusal.
  const auto unsigned_update = select_update(
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://orvane.tv/p"}}})",
      "linux-x86_64", kRunning);
  EXPECT_EQ(unsigned_update, std::unexpected("the update for linux-x86_64 has no signature"));
}

TEST(Rfc3339, AcceptsDateTimesAndRefusesTheRest) {
  // These cover lower-case separators, a leap day, second 60, and a fraction followed by a
  // negative offset.
  for (const char* text :
       {"2026-12-31T02:10:29Z", "2028-02-29t23:59:60z", "2026-01-01T00:00:00.123-05:30"}) {
    EXPECT_TRUE(is_rfc3339_date_time(text)) << text;
  }
  // Month 13 and April 31 have the right shape but fail the calendar; others lack the offset, the
  // digits after the dot or the colon in the offset, or carry text after the "Z".
  for (const char* text :
       {"", "2026-12-31", "2026-12-31 02:10:29Z", "2026-13-01T00:00:00Z", "2026-04-31T00:00:00Z",
        "2026-12-31T24:00:00Z", "2026-12-31T02:10:29", "2026-12-31T02:10:29.Z",
        "2026-12-31T02:10:29+0100", "2026-12-31T02:10:29Zjunk"}) {
    EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
  }
}

}  // namespace
}  // namespace orvane::shell::updater
