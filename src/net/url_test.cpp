/*
 * Runs the web-platform-tests URL data against the parser and the setters. Each case is parsed,
 * changed by a setter in the second test, and then compared attribute by attribute through
 * url_attribute. Mismatches are recorded without stopping the loop, so one run reports every
 * failing case, while unusable data ends the test at once.
 */
#include "net/url.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "net/wpt_test_data.hpp"

namespace orvane::net {
namespace {

using testing::load_wpt_url_data;
using testing::url_attribute;

constexpr const char* kAttributes[] = {"href",     "origin", "protocol", "username",
                                       "password", "host",   "hostname", "port",
                                       "pathname", "search", "hash"};

// Dumping as JSON keeps control characters and quotes in an input readable in the failure message,
// and also copes with a null base.
std::string describe_case(const nlohmann::json& test) {
  std::ostringstream out;
  out << "input " << test["input"].dump() << ", base " << test["base"].dump();
  return out.str();
}

TEST(UrlParser, PassesEveryCaseOfUrlTestData) {
  const nlohmann::json data = load_wpt_url_data("urltestdata.json");
  // The loader answers JSON null after recording its own failure, so this stops the test before
  // the loop.
  ASSERT_TRUE(data.is_array());
  int cases = 0;
  for (const auto& test : data) {
    // The array mixes plain strings, which serve as remarks, with the case objects.
    if (!test.is_object()) continue;
    ++cases;
    const std::string input = test["input"].get<std::string>();
    const bool expect_failure = test.value("failure", false);
    std::optional<Url> url;
    if (test["base"].is_string()) {
      const auto base = parse_url(test["base"].get<std::string>());
      // A base that does not parse leaves url empty, which counts as a failure to parse the input.
      if (base) url = parse_url(input, *base);
    } else {
      url = parse_url(input);
    }
    if (expect_failure) {
      // The streamed text is evaluated only when the expectation fails, that is when url holds a
      // value, so the dereference is valid.
      EXPECT_FALSE(url.has_value())
          << describe_case(test) << ": expected failure, got " << url->href();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << describe_case(test) << ": expected " << test["href"] << ", got failure";
      continue;
    }
    for (const char* attribute : kAttributes) {
      // Not every case lists every attribute; those left out are not compared.
      if (!test.contains(attribute)) continue;
      EXPECT_EQ(url_attribute(*url, attribute), test[attribute].get<std::string>())
          << describe_case(test) << ", attribute " << attribute;
    }
  }
  // A floor on the count keeps a truncated or emptied data file from passing with hardly any
  // checks.
  EXPECT_GT(cases, 800);
}

// Keys are the group names in the data file as well as the attribute names. The wrappers give all
// setters one signature, dropping the bool of set_href.
const std::map<std::string, std::function<void(Url&, std::string_view)>> kSetters = {
    {"href", [](Url& u, std::string_view v) { u.set_href(v); }},
    {"protocol", [](Url& u, std::string_view v) { u.set_protocol(v); }},
    {"username", [](Url& u, std::string_view v) { u.set_username(v); }},
    {"password", [](Url& u, std::string_view v) { u.set_password(v); }},
    {"host", [](Url& u, std::string_view v) { u.set_host(v); }},
    {"hostname", [](Url& u, std::string_view v) { u.set_hostname(v); }},
    {"port", [](Url& u, std::string_view v) { u.set_port(v); }},
    {"pathname", [](Url& u, std::string_view v) { u.set_pathname(v); }},
    {"search", [](Url& u, std::string_view v) { u.set_search(v); }},
    {"hash", [](Url& u, std::string_view v) { u.set_hash(v); }},
};

TEST(UrlSetters, PassEverySetterGroupOfSettersTests) {
  const nlohmann::json data = load_wpt_url_data("setters_tests.json");
  ASSERT_TRUE(data.is_object());
  for (const auto& [group, setter] : kSetters) {
    // A setter without its group in the data ends the test, so none goes untested unnoticed.
    ASSERT_TRUE(data.contains(group)) << "no group " << group;
    for (const auto& test : data[group]) {
      const std::string href = test["href"].get<std::string>();
      const std::string value = test["new_value"].get<std::string>();
      auto url = parse_url(href);
      if (!url) {
        ADD_FAILURE() << group << ": start URL " << href << " does not parse";
        continue;
      }
      // A refused value is no error here: the expected attributes then simply describe the
      // unchanged URL.
      setter(*url, value);
      for (const auto& [attribute, expected] : test["expected"].items()) {
        EXPECT_EQ(url_attribute(*url, attribute), expected.get<std::string>())
            << "setting " << group << " of " << href << " to " << nlohmann::json(value).dump()
            << ", attribute " << attribute;
      }
    }
  }
}

}  // namespace
}  // namespace orvane::net
