/*
 * Tests the embedder through its result and through its parts. The table generated from the
 * fixture folder at build time is compared with the files themselves and with hashes computed by
 * the openssl tool. The HTML scanner, the source writer and the folder reader are also called
 * directly for cases the fixture does not cover.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "asset_embedder/collect_assets.hpp"
#include "asset_embedder/csp_hashes.hpp"
#include "asset_embedder/write_asset_table.hpp"
#include "shell/embedded_asset_table.hpp"

namespace orvane::tools {

// Written by the embedder from testdata/build when the tests are built.
shell::EmbeddedAssetTable fixture_assets();

namespace {

using shell::CspHashKind;
using shell::EmbeddedAssetTable;

// ORVANE_SOURCE_DIR must be set to the source root when the tests run, since a path cannot be
// built from a null pointer.
std::filesystem::path fixture_folder() {
  return std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) /
         "tools/asset_embedder/testdata/build";
}

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The hash source as the openssl command line computes it, independent of our code.
std::string openssl_source(const std::filesystem::path& path) {
  // The single quotes keep a path with spaces in one piece, and -binary passes the raw digest, not
  // its hexadecimal text, to base64.
  const std::string command = "openssl dgst -sha256 -binary '" + path.string() + "' | base64";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return "'sha256-" + out + "'";
}

// Keys compare byte by byte over the full path, so "nested/worker.js" comes before "notes with
// space.txt" because 'e' is less than 'o'.
TEST(AssetEmbedder, EmbedsEveryFileUnderItsKeyInByteOrder) {
  const EmbeddedAssetTable table = fixture_assets();
  std::vector<std::string> keys;
  for (const auto& asset : table.assets()) keys.emplace_back(asset.key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "/assets/app.js",
                      "/assets/blob.bin",
                      "/assets/empty.js",
                      "/assets/nested/worker.js",
                      "/assets/notes with space.txt",
                      "/assets/style.css",
                      "/index.html",
                      "/plain.html",
                  }));
}

TEST(AssetEmbedder, EveryAssetRoundTripsThroughBrotli) {
  const EmbeddedAssetTable table = fixture_assets();
  for (const auto& asset : table.assets()) {
    // The leading slash is removed because joining an absolute path would replace the fixture
    // folder instead of extending it.
    const std::string original = read_file(fixture_folder() / std::string(asset.key.substr(1)));
    EXPECT_EQ(table.get(asset.key), original) << asset.key;
  }
  // Index 0 is "/assets/app.js", by the order checked in the test above.
  EXPECT_LT(table.assets()[0].brotli.size(), 64u);  // compressed, not copied
  EXPECT_EQ(table.get("/missing.js"), std::nullopt);
  EXPECT_EQ(table.get("assets/app.js"), std::nullopt);  // keys are exact
}

TEST(AssetEmbedder, HashesEveryScriptFileInPathOrderAsOpensslDoes) {
  const EmbeddedAssetTable table = fixture_assets();
  const auto hashes = table.global_hashes();
  // ASSERT stops the test here on a wrong count, as the loop below indexes three entries. The
  // empty script counts too: it has a hash like any other.
  ASSERT_EQ(hashes.size(), 3u);
  const char* scripts[] = {"assets/app.js", "assets/empty.js", "assets/nested/worker.js"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hashes[i].kind, CspHashKind::kScript);
    EXPECT_EQ(hashes[i].source, openssl_source(fixture_folder() / scripts[i])) << scripts[i];
    // The length is fixed: 8 characters for "'sha256-", 44 for the Base64 of 32 bytes, and 1 for
    // the closing quote.
    EXPECT_EQ(hashes[i].source.size(), 53u);
  }
  // Computed once with openssl, in case the command line tool is missing or changes.
  EXPECT_EQ(hashes[0].source, "'sha256-N2xkXjj31sejODtIhfizAnJByz+cyPFWlXSvNH+G+ww='");
}

// The style is expected first because hashes follow document order, not kind. An empty list is the
// answer both for a page with nothing inline and for a key that is not a page.
TEST(AssetEmbedder, HashesTheInlineElementsOfEachPageWithoutSourceOrNonce) {
  const EmbeddedAssetTable table = fixture_assets();
  const auto index = table.page_hashes("/index.html");
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].kind, CspHashKind::kStyle);
  EXPECT_EQ(index[0].source, "'sha256-ngewhhP73WDIbgwseeu52VAAJgKdGUsu1IUQQsAm8m4='");
  EXPECT_EQ(index[1].kind, CspHashKind::kScript);
  EXPECT_EQ(index[1].source, "'sha256-UqLDfmCvJsc/HxyYTrEunHj/eJcqs6Dph5KZHCgcaWg='");
  EXPECT_TRUE(table.page_hashes("/plain.html").empty());
  EXPECT_TRUE(table.page_hashes("/assets/app.js").empty());
}

TEST(InlineElementHashes, ReadsAttributesLikeAnHtmlParser) {
  struct Case {
    std::string html;
    std::vector<std::string> hashed;  // the inline contents expected to be hashed
  };
  const Case cases[] = {
      {"<script>a()</script>", {"a()"}},
      {"<script type=module>b()</script>", {"b()"}},
      {"<script data-x=\"src\">c()</script>", {"c()"}},  // "src" only as a value
      {"<script SRC='/x.js'></script>", {}},
      {"<script nonce=\"n\">d()</script>", {}},
      {"<scripts>e</scripts><styles>f</styles>", {}},
      {"<script>\n</script><style>g{}</style>", {"\n", "g{}"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    // The expected hashes come from the same function as the real ones, so this test checks only
    // which contents are picked and in what order; the digest itself is checked against openssl
    // above.
    for (const auto& content : c.hashed) expected.push_back(sha256_source(content));
    std::vector<std::string> got;
    for (const auto& hash : inline_element_hashes(c.html)) got.push_back(hash.source);
    EXPECT_EQ(got, expected) << c.html;
  }
}

TEST(AssetEmbedder, WritesNoArraysForAnEmptyBuild) {
  // C++ has no empty arrays: an empty folder must still give a table that compiles.
  const auto source = write_asset_table({}, "orvane::tools::empty_assets");
  ASSERT_TRUE(source.has_value());
  // "[] =" is the text with which the writer opens each array it declares, so its absence shows
  // that none was written.
  EXPECT_EQ(source->find("[] ="), std::string::npos);
  // The writer splits the name at its last "::" to open the namespace, so a name without one is an
  // error.
  EXPECT_FALSE(write_asset_table({}, "unqualified").has_value());
  EXPECT_FALSE(collect_assets(fixture_folder() / "missing").has_value());
}

}  // namespace
}  // namespace orvane::tools
