#include "shell/embedded_asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

namespace orvane::shell {

// The keys are known when the program is built and the embedder writes them sorted, so a binary
// search over the array finds any of them in a handful of comparisons with no hashing and no
// generated hash function to get wrong; that is all a table of a few dozen files needs.
EmbeddedAssetTable::EmbeddedAssetTable(std::span<const EmbeddedAsset> assets,
                                       std::span<const CspHashSource> global_hashes,
                                       std::span<const PageHashList> page_hashes)
    : assets_(assets), global_hashes_(global_hashes), page_hashes_(page_hashes) {
  const auto strictly_sorted = [](auto range, auto key) {
    return std::ranges::adjacent_find(range, std::ranges::greater_equal{}, key) == range.end();
  };
  if (!strictly_sorted(assets_, &EmbeddedAsset::key) ||
      !strictly_sorted(page_hashes_, &PageHashList::page_key)) {
    throw std::logic_error("embedded asset table is not sorted by key");
  }
}

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view key) const {
  const auto it = std::ranges::lower_bound(assets_, key, {}, &EmbeddedAsset::key);
  return it != assets_.end() && it->key == key ? &*it : nullptr;
}

bool EmbeddedAssetTable::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::string> EmbeddedAssetTable::get(std::string_view key) const {
  const EmbeddedAsset* asset = find(key);
  if (asset == nullptr) return std::nullopt;
  std::string bytes(asset->size, '\0');
  std::size_t size = bytes.size();
  const auto result = BrotliDecoderDecompress(asset->brotli.size(), asset->brotli.data(), &size,
                                              reinterpret_cast<uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset->size) {
    throw std::logic_error("embedded asset " + std::string(key) + " does not decompress");
  }
  return bytes;
}

std::span<const CspHashSource> EmbeddedAssetTable::page_hashes(std::string_view page_key) const {
  const auto it = std::ranges::lower_bound(page_hashes_, page_key, {}, &PageHashList::page_key);
  if (it == page_hashes_.end() || it->page_key != page_key) return {};
  return it->hashes;
}

}  // namespace orvane::shell
