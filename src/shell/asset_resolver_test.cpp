/*
 * Exercises asset resolution twice over: against the front end that ships, and against small
 * tables compressed on the spot for fallbacks the shipped files cannot show. Policy headers are
 * parsed back into a map, so the tests compare directives and sources rather than raw text. Script
 * hashes are recomputed here with OpenSSL from the bytes served, independently of the code that
 * put them in the header. Nonces change with each load, so they are blanked out or matched by
 * pattern.
 */
#include "shell/asset_resolver.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <ranges>
#include <regex>
#include <sstream>

#include "shell/embedded_front_end.hpp"

namespace orvane::shell {
namespace {

using Policy = std::map<std::string, std::vector<std::string>>;

// Splits the header at "; " and takes the first word of each part as the directive and the rest as
// its sources: "img-src 'self' data:" becomes "img-src" with two entries. The order of sources is
// kept, but the map sorts the directives, so their order in the header goes unchecked. A trailing
// "; " would show up as a directive with an empty name.
Policy parse_policy(const std::string& text) {
  Policy policy;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find("; ", start);
    if (end == std::string::npos) end = text.size();
    std::istringstream words(text.substr(start, end - start));
    std::string name;
    words >> name;
    // Checked before operator[] creates the entry; a repeat would otherwise merge silently into
    // the first.
    EXPECT_FALSE(policy.contains(name)) << "repeated directive " << name;
    auto& sources = policy[name];
    for (std::string source; words >> source;) sources.push_back(source);
    // Steps over the two-character separator. After the last part this lands beyond text.size()
    // and ends the loop.
    start = end + 2;
  }
  return policy;
}

std::vector<std::string> keys_of(const Policy& policy) {
  std::vector<std::string> keys;
  for (const auto& [name, sources] : policy) keys.push_back(name);
  return keys;
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  // 32 bytes encode to 44 base64 characters, and EVP_EncodeBlock adds a terminating NUL, hence 45.
  unsigned char base64[45];
  EVP_EncodeBlock(base64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

// The context of this build, with the front end that ships.
const AppContext& shipped() {
  // Built on first use and then shared by the tests of this file, which only read it.
  static const AppContext context = build_app_context(embedded_front_end());
  return context;
}

// Searches by prefix and suffix because the middle of the name is left to the build. A miss
// records a failure and returns an empty string, so the caller still runs on.
std::string main_script_key() {
  for (const auto& asset : shipped().assets.assets()) {
    if (asset.key.starts_with("/assets/main-") && asset.key.ends_with(".js")) {
      return std::string(asset.key);
    }
  }
  ADD_FAILURE() << "no main script in the build";
  return "";
}

// A small table of our own, for the fallbacks the shipped build has no file for.
class TestTable {
 public:
  explicit TestTable(std::vector<std::pair<std::string, std::string>> files) {
    std::ranges::sort(files);
    for (auto& [key, bytes] : files) {
      std::string compressed(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
      // Goes in as the capacity of the buffer and comes back as the number of bytes written, to
      // which the string is then cut.
      std::size_t size = compressed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                            reinterpret_cast<uint8_t*>(compressed.data()));
      compressed.resize(size);
      stored_.push_back({key, std::move(compressed), bytes.size()});
    }
    // A second pass is needed because these entries point into the strings of stored_. Growing
    // that vector moves its elements, and a short string keeps its characters inside itself, so
    // pointers taken in the first loop could dangle.
    for (const auto& file : stored_) {
      assets_.push_back(
          {file.key,
           {reinterpret_cast<const unsigned char*>(file.brotli.data()), file.brotli.size()},
           file.size});
    }
  }
  // The compressed bytes remain owned by this object, which must outlive the table and a context
  // built from it.
  EmbeddedAssetTable table() const { return EmbeddedAssetTable(assets_, {}, {}); }

 private:
  struct Stored {
    std::string key;
    std::string brotli;
    std::size_t size;
  };
  std::vector<Stored> stored_;
  std::vector<EmbeddedAsset> assets_;
};

TEST(AssetResolver, ResolvesTheShippedFrontEndWithItsFallbacks) {
  const std::string script = main_script_key();
  struct Case {
    std::string request;
    std::string key;
  };
  // "/settings" misses as "/settings", "/settings.html" and "/settings/index.html" before it
  // reaches the root page. The percent-encoded case mixes "%2D" and "%2d" to cover hex digits of
  // both cases.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/settings", "/index.html"},  // a route of the front end, not a file
      {"/settings/", "/index.html"},
      {script + "/", script},  // one trailing "/" is dropped
      {"/windows-live-overlay", "/windows-live-overlay.html"},
      {"/windows%2Dlive%2doverlay.html", "/windows-live-overlay.html"},
      {"windows-live-overlay.html", "/windows-live-overlay.html"},
  };
  for (const auto& c : cases) {
    const auto asset = resolve_asset(shipped(), c.request);
    ASSERT_TRUE(asset.has_value()) << c.request;
    EXPECT_EQ(asset->key, c.key) << c.request;
  }
  // The same page, but for its fresh nonce.
  const auto without_nonce = [](const std::string& page) {
    return std::regex_replace(page, std::regex("nonce=\"[0-9]+\""), "nonce=\"\"");
  };
  // Each call makes a new nonce, so the raw bytes of two loads would differ even for the same
  // page.
  EXPECT_EQ(without_nonce(resolve_asset(shipped(), "/")->bytes),
            without_nonce(resolve_asset(shipped(), "/index.html")->bytes));
}

TEST(AssetResolver, FallsBackToFolderIndexThenRootIndexAndFailsOnAMiss) {
  // The bytes EF BF BD are the UTF-8 form of U+FFFD, the character that replaces invalid input, so
  // the file can be found only after a bad byte was replaced.
  const TestTable files({{"/index.html", "root"},
                         {"/docs/index.html", "docs"},
                         {"/about.html", "about"},
                         {"/caf\xEF\xBF\xBD.txt", "replaced"},
                         {"/a%b.txt", "percent"}});
  const AppContext context = build_app_context(files.table());
  struct Case {
    std::string request;
    std::string key;
  };
  // "//about.html" keeps one "/" after the first is removed, so "//about.html", "/about.html.html"
  // and "/about.html/index.html" are tried and miss. In "/a%b.txt" the "b" is a hex digit but the
  // "." is not.
  const Case cases[] = {
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/about", "/about.html"},
      {"/caf%FF.txt", "/caf\xEF\xBF\xBD.txt"},  // bytes that are not UTF-8 are replaced
      {"/a%b.txt", "/a%b.txt"},                 // a "%" without two hex digits stays
      {"/nothing/here", "/index.html"},
      {"//about.html", "/index.html"},  // only one leading "/" is removed
  };
  for (const auto& c : cases) {
    const auto asset = resolve_asset(context, c.request);
    ASSERT_TRUE(asset.has_value()) << c.request;
    EXPECT_EQ(asset->key, c.key) << c.request;
  }
  EXPECT_EQ(resolve_asset(context, "/docs")->bytes, "docs");

  // With no files even the last fallback fails. The error carries the normalised path, without its
  // leading "/".
  const AppContext empty = build_app_context(EmbeddedAssetTable({}, {}, {}));
  const auto miss = resolve_asset(empty, "/settings");
  ASSERT_FALSE(miss.has_value());
  EXPECT_EQ(miss.error(), "asset not found: settings");
}

TEST(AssetResolver, ServesScriptsAsStoredWithTheirTypeAndNoPolicy) {
  const std::string script = main_script_key();
  const auto asset = resolve_asset(shipped(), script);
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(asset->mime_type, "text/javascript");
  EXPECT_FALSE(asset->content_security_policy.has_value());
  // Equal to the table's decompressed content: neither UTF-8 replacement nor nonces touch a
  // script.
  EXPECT_EQ(asset->bytes, shipped().assets.get(script));
}

TEST(PagePolicyOfTheShippedPages, IndexHasFiveDirectivesAndItsStyleNonce) {
  const auto page = resolve_asset(shipped(), "/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->mime_type, "text/html");
  ASSERT_TRUE(page->content_security_policy.has_value());
  const Policy policy = parse_policy(*page->content_security_policy);
  // In alphabetical order because the keys come from a map.
  EXPECT_EQ(keys_of(policy), (std::vector<std::string>{"connect-src", "img-src", "media-src",
                                                       "script-src", "style-src"}));
  EXPECT_EQ(policy.at("connect-src"),
            (std::vector<std::string>{"'self'", "ipc:", "ipc://localhost", "http:", "https:"}));

  // "script-src": "'self'", then one hash per script file in ascending byte order of the paths,
  // each the hash of the bytes served.
  std::vector<std::string> expected_scripts{"'self'"};
  for (const auto& asset : shipped().assets.assets()) {
    if (asset.key.ends_with(".js")) {
      expected_scripts.push_back(sha256_source(*shipped().assets.get(asset.key)));
    }
  }
  // "'self'" plus at least two scripts; without this a build with no scripts would pass the
  // comparison below.
  EXPECT_GE(expected_scripts.size(), 3u);
  EXPECT_EQ(policy.at("script-src"), expected_scripts);

  const auto& style = policy.at("style-src");
  ASSERT_EQ(style.size(), 2u);
  EXPECT_EQ(style[0], "'self'");
  std::smatch nonce;
  // The nonce is a decimal number without leading zeros. The captured digits are then looked for
  // in the page, since a browser applies the inline style only if header and markup agree.
  ASSERT_TRUE(std::regex_match(style[1], nonce, std::regex("'nonce-([1-9][0-9]*)'"))) << style[1];
  EXPECT_NE(page->bytes.find("<style nonce=\"" + nonce[1].str() + "\">"), std::string::npos);
  EXPECT_EQ(page->bytes.find("__ORVANE_STYLE_NONCE__"), std::string::npos);
  EXPECT_EQ(page->bytes.find("__ORVANE_SCRIPT_NONCE__"), std::string::npos);
}

TEST(PagePolicyOfTheShippedPages, TwoLoadsCarryDifferentStyleNonces) {
  const auto first = resolve_asset(shipped(), "/");
  const auto second = resolve_asset(shipped(), "/");
  ASSERT_TRUE(first && second);
  const auto style_nonce = [](const ResolvedAsset& page) {
    // Index 1 follows "'self'". The source is returned as a copy, because the parsed policy is a
    // temporary.
    return parse_policy(*page.content_security_policy).at("style-src").at(1);
  };
  EXPECT_NE(style_nonce(*first), style_nonce(*second));
  EXPECT_NE(first->bytes, second->bytes);
}

TEST(PagePolicyOfTheShippedPages, OverlayPageHasFourDirectivesOrNoneInTheOverlayView) {
  const auto page = resolve_asset(shipped(), "/windows-live-overlay.html");
  ASSERT_TRUE(page && page->content_security_policy);
  const Policy policy = parse_policy(*page->content_security_policy);
  EXPECT_EQ(keys_of(policy),
            (std::vector<std::string>{"connect-src", "img-src", "media-src", "script-src"}));
  // The script hashes cover the whole build rather than one page, so both pages list the same
  // ones.
  EXPECT_EQ(policy.at("script-src"),
            parse_policy(*resolve_asset(shipped(), "/")->content_security_policy).at("script-src"));

  // The overlay call serves the same file untouched, so its bytes equal the stored ones and no
  // header value is set.
  const auto overlay = resolve_overlay_asset(shipped(), "/windows-live-overlay.html");
  ASSERT_TRUE(overlay.has_value());
  EXPECT_FALSE(overlay->content_security_policy.has_value());
  EXPECT_EQ(overlay->bytes, shipped().assets.get("/windows-live-overlay.html"));
}

// This is why the expected "script-src" of the index page can be built from the script files
// alone.
TEST(PagePolicyOfTheShippedPages, NoPageOfTheBuildHasInlineScripts) {
  for (const auto& asset : shipped().assets.assets()) {
    if (asset.key.ends_with(".html")) {
      EXPECT_TRUE(shipped().assets.page_hashes(asset.key).empty()) << asset.key;
    }
  }
}

}  // namespace
}  // namespace orvane::shell
