/*
 * Checks the page text and the policy that make_page_policy produces together. Since the nonces
 * are random, the main test reads them back from the page and builds the expected header from
 * them. The others cover a page with nothing to admit and the freshness of nonces.
 */
#include "shell/page_policy.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace orvane::shell {
namespace {

const CspHashSource kGlobal[] = {
    {CspHashKind::kScript, "'sha256-a'"},
    {CspHashKind::kStyle, "'sha256-b'"},
    {CspHashKind::kScript, "'sha256-c'"},
};
// The style hash stands before the script hash, so the test also shows that hashes are sorted by
// kind.
const CspHashSource kPage[] = {
    {CspHashKind::kStyle, "'sha256-d'"},
    {CspHashKind::kScript, "'sha256-e'"},
};

TEST(PagePolicy, AddsSelfNoncesAndHashesOfEachKindInOrder) {
  const CspDirectives configured = {{"img-src", {"'self'", "data:"}},
                                    {"script-src", {"'self'", "https://cdn.example"}}};
  std::string page =
      "<script nonce=\"__ORVANE_SCRIPT_NONCE__\"></script><script "
      "nonce=\"__ORVANE_SCRIPT_NONCE__\"></script><style nonce=\"__ORVANE_STYLE_NONCE__\">";
  const std::string policy = make_page_policy(configured, kGlobal, kPage, page);

  // Only digits match, so a placeholder left in the page would lower the count of nonces below
  // three.
  const std::regex nonce_attribute("nonce=\"([0-9]+)\"");
  std::vector<std::string> nonces;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), nonce_attribute);
       it != std::sregex_iterator(); ++it) {
    nonces.push_back((*it)[1]);
  }
  // This has to stop the test on failure, because the expected text below reads nonces[0] to
  // nonces[2].
  ASSERT_EQ(nonces.size(), 3u) << page;
  for (const auto& nonce : nonces) EXPECT_TRUE(nonce == "0" || nonce.front() != '0') << nonce;
  // "script-src" already has 'self', which is not repeated; then come its two nonces, the global
  // hashes a and c, and the page's e. "style-src" is not configured, so it is added at the end.
  EXPECT_EQ(policy, "img-src 'self' data:; script-src 'self' https://cdn.example 'nonce-" +
                        nonces[0] + "' 'nonce-" + nonces[1] +
                        "' 'sha256-a' 'sha256-c' 'sha256-e'; style-src 'self' 'nonce-" + nonces[2] +
                        "' 'sha256-b' 'sha256-d'");
  EXPECT_EQ(configured[1].sources.size(), 2u);  // the configured map is left as it was
}

TEST(PagePolicy, LeavesOutADirectiveWithNothingToAdmit) {
  const CspDirectives configured = {{"connect-src", {"'self'"}}};
  std::string page = "<p>no placeholders</p>";
  EXPECT_EQ(make_page_policy(configured, {}, {}, page), "connect-src 'self'");
  EXPECT_EQ(page, "<p>no placeholders</p>");
  // A lone script hash brings in "script-src" with 'self', but no "style-src".
  const CspHashSource script_only[] = {{CspHashKind::kScript, "'sha256-x'"}};
  EXPECT_EQ(make_page_policy(configured, script_only, {}, page),
            "connect-src 'self'; script-src 'self' 'sha256-x'");
}

TEST(PagePolicy, EveryCallDrawsFreshNonces) {
  std::string first = "__ORVANE_STYLE_NONCE__";
  std::string second = first;
  make_page_policy({}, {}, {}, first);
  make_page_policy({}, {}, {}, second);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace orvane::shell
