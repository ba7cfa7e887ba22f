/*
 * Pins the navigation rule with a table of URIs, gestures and expected verdicts for one app
 * origin, then repeats the main checks for a development server, whose origin is itself an http
 * address.
 */
#include "platform/navigation_rule.hpp"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

constexpr std::string_view kApp = "orvane://localhost";

TEST(NavigationRule, TheMainViewStaysOnTheAppOrigin) {
  using enum NavigationVerdict;
  struct Case {
    const char* uri;
    bool gesture;
    NavigationVerdict verdict;
  };
  // The rows form groups: the app's pages stay even without a gesture, lookalike hosts and ports
  // are refused even with one, web and mail links go outside only with one, and other schemes or
  // an empty URI are refused despite one.
  const Case cases[] = {
      {"orvane://localhost", false, kStay},
      {"orvane://localhost/", false, kStay},
      {"orvane://localhost/index.html?x=1#live", false, kStay},
      {"orvane://localhost#top", false, kStay},
      {"orvane://localhost.example.com/", true, kRefuse},
      {"orvane://localhost@example.com/", true, kRefuse},
      {"orvane://localhost:8080/", true, kRefuse},
      {"orvane://other/", true, kRefuse},
      {"https://example.com/page", true, kOpenOutside},
      {"http://example.com/", true, kOpenOutside},
      {"mailto:someone@example.com", true, kOpenOutside},
      {"https://example.com/page", false, kRefuse},
      {"mailto:someone@example.com", false, kRefuse},
      {"file:///home/someone/film.mp4", true, kRefuse},
      {"ftp://example.com/f", true, kRefuse},
      {"tel:+123", true, kRefuse},
      {"about:blank", true, kRefuse},
      {"data:text/html,hi", true, kRefuse},
      {"javascript:alert(1)", true, kRefuse},
      {"asset://localhost/film.mp4", true, kRefuse},
      {"ipc://localhost/greet", true, kRefuse},
      {"", true, kRefuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.uri, kApp, c.gesture), c.verdict) << c.uri << " " << c.gesture;
  }
}

TEST(NavigationRule, ADevelopmentServerIsTheAppOriginThere) {
  constexpr std::string_view dev = "http://localhost:1420";
  EXPECT_TRUE(is_app_page("http://localhost:1420/", dev));
  // The whole origin is a prefix here, but the next character is "0", so the port is another one.
  EXPECT_FALSE(is_app_page("http://localhost:14200/", dev));
  EXPECT_FALSE(is_app_page("orvane://localhost/", dev));
  // Stays without a gesture although "http:" is an outside scheme, which holds only while the
  // origin is judged first.
  EXPECT_EQ(judge_navigation("http://localhost:1420/src/main.tsx", dev, false),
            NavigationVerdict::kStay);
  // With an empty origin no URI is the app's page.
  EXPECT_FALSE(is_app_page("orvane://localhost/", ""));
}

}  // namespace
}  // namespace orvane::platform
