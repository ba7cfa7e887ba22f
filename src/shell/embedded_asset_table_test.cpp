/*
 * Checks lookup by exact key and the faults a table reports: bad key order when it is built, bad
 * stored bytes when an asset is read.
 */
#include "shell/embedded_asset_table.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvane::shell {
namespace {

// Brotli's encoding of the empty input.
constexpr unsigned char kEmpty[] = {0x3b};
// Bytes that get() must refuse to decompress.
constexpr unsigned char kGarbage[] = {0xff, 0xff, 0xff};

TEST(EmbeddedAssetTable, LooksUpExactKeys) {
  const EmbeddedAsset assets[] = {{"/a.js", kEmpty, 0}, {"/b.html", kEmpty, 0}};
  const CspHashSource page[] = {{CspHashKind::kScript, "'sha256-x'"}};
  const PageHashList pages[] = {{"/b.html", page}};
  // The table keeps only spans, so these arrays must live as long as it does.
  const EmbeddedAssetTable table(assets, {}, pages);
  EXPECT_EQ(table.get("/a.js"), "");
  EXPECT_EQ(table.get("/a"), std::nullopt);
  EXPECT_EQ(table.get("/a.js/"), std::nullopt);
  EXPECT_TRUE(table.contains("/b.html"));
  EXPECT_EQ(table.page_hashes("/b.html").size(), 1u);
  EXPECT_TRUE(table.page_hashes("/a.js").empty());
}

TEST(EmbeddedAssetTable, ABrokenTableIsABuildFault) {
  const EmbeddedAsset unsorted[] = {{"/b", kEmpty, 0}, {"/a", kEmpty, 0}};
  EXPECT_THROW(EmbeddedAssetTable(unsorted, {}, {}), std::logic_error);
  // Equal neighbours count as unsorted too, because the order has to be strict.
  const EmbeddedAsset repeated[] = {{"/a", kEmpty, 0}, {"/a", kEmpty, 0}};
  EXPECT_THROW(EmbeddedAssetTable(repeated, {}, {}), std::logic_error);
  const EmbeddedAsset garbage[] = {{"/a", kGarbage, 3}};
  EXPECT_THROW(EmbeddedAssetTable(garbage, {}, {}).get("/a"), std::logic_error);
  // The bytes decode to nothing while the entry declares 4, so the size comparison throws even
  // though decoding succeeds.
  const EmbeddedAsset wrong_size[] = {{"/a", kEmpty, 4}};
  EXPECT_THROW(EmbeddedAssetTable(wrong_size, {}, {}).get("/a"), std::logic_error);
}

}  // namespace
}  // namespace orvane::shell
