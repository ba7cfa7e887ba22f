/*
 * Walks the build folder and loads each regular file into memory under a key made from its
 * relative path. A failure to walk the tree or open a file gives an error text instead of a
 * partial list.
 */
#include "asset_embedder/collect_assets.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orvane::tools {

namespace fs = std::filesystem;

std::expected<std::vector<SourceAsset>, std::string> collect_assets(const fs::path& folder) {
  std::vector<SourceAsset> assets;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());
  // A failed increment turns the iterator into the end iterator, so the loop may finish with the
  // error still set; the check after it tells that from a normal end.
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) return std::unexpected("cannot read " + it->path().string());
    assets.push_back(
        {"/" + it->path().lexically_relative(folder).generic_string(), std::move(bytes)});
  }
  if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());
  // Directory iteration has no specified order, so sorting makes the result repeatable.
  std::ranges::sort(assets, {}, &SourceAsset::key);
  return assets;
}

}  // namespace orvane::tools
