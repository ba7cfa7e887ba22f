/*
 * Runs a table of URLs through validate_update_url and compares each verdict with the expected
 * error text. Many refused rows differ from an accepted one in a single part, such as scheme,
 * host, port or suffix, so a failing row points to the condition that changed.
 */
#include "platform_services/update_url_rule.hpp"

#include <gtest/gtest.h>

namespace orvane::platform_services {
namespace {

TEST(UpdateUrlRule, AcceptsOnlyPackagesUnderTheProductsDownloadFolder) {
  struct Case {
    const char* url;
    const char* error;  // none: accepted
  };
  // Some rows depend on how the parser rewrites the path. "%2e%2e" counts as "..", which leaves
  // "/downloads/a.apk", outside the folder. In an https URL a backslash acts as a slash, so
  // "a.apk\.." drops the package name and leaves "/downloads/orvane/", without the suffix. Port
  // 99999 exceeds 65535, so that URL fails in parsing and gets the other error.
  const Case cases[] = {
      {"https://orvane.tv/downloads/orvane/orvane-2.0.apk", nullptr},
      // The parser drops the default port and lower-cases scheme and host first.
      {"https://orvane.tv:443/downloads/orvane/a.apk", nullptr},
      {"HTTPS://ORVANE.TV/downloads/orvane/a.apk", nullptr},
      {"https://orvane.tv/downloads/orvane/a.apk?v=2#top", nullptr},
      // "." and ".." are resolved before the rule looks, so they cannot lead out.
      {"https://orvane.tv/downloads/orvane/x/../a.apk", nullptr},
      {"https://orvane.tv/downloads/orvane/../secret/a.apk", "Update URL is not allowed"},
      {"https://orvane.tv/downloads/orvane/%2e%2e/a.apk", "Update URL is not allowed"},
      {"http://orvane.tv/downloads/orvane/a.apk", "Update URL is not allowed"},
      {"https://cdn.orvane.tv/downloads/orvane/a.apk", "Update URL is not allowed"},
      {"https://orvane.tv./downloads/orvane/a.apk", "Update URL is not allowed"},
      {"https://orvane.tv:8443/downloads/orvane/a.apk", "Update URL is not allowed"},
      {"https://user@orvane.tv/downloads/orvane/a.apk", "Update URL is not allowed"},
      {"https://:pw@orvane.tv/downloads/orvane/a.apk", "Update URL is not allowed"},
      {"https://orvane.tv/downloads/other/a.apk", "Update URL is not allowed"},
      {"https://orvane.tv/downloads/orvane", "Update URL is not allowed"},
      {"https://orvane.tv/downloads/orvane/a.APK", "Update URL is not allowed"},
      {"https://orvane.tv/downloads/orvane/a.apk/", "Update URL is not allowed"},
      {"https://93.184.216.34/downloads/orvane/a.apk", "Update URL is not allowed"},
      {"https://orvane.tv/downloads/orvane/a.apk\\..", "Update URL is not allowed"},
      {"not a url", "Invalid update URL"},
      {"https://orvane.tv:99999/downloads/orvane/a.apk", "Invalid update URL"},
      {"", "Invalid update URL"},
  };
  for (const auto& c : cases) {
    const auto checked = validate_update_url(c.url);
    if (c.error == nullptr) {
      // The message is built only when the check fails, so error() is not read for an accepted
      // URL.
      EXPECT_TRUE(checked.has_value()) << c.url << ": " << checked.error();
    } else {
      // The word "accepted" stands in for the missing error, so a URL wrongly let through shows up
      // as a plain mismatch.
      EXPECT_EQ(checked.has_value() ? "accepted" : checked.error(), c.error) << c.url;
    }
  }
}

}  // namespace
}  // namespace orvane::platform_services
