#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "asset_embedder/collect_assets.hpp"

namespace orvane::tools {

// Brotli at its best quality: the table is written once per build and read on every request.
std::expected<std::string, std::string> brotli_compress(std::string_view bytes);

// The C++ source of an `EmbeddedAssetTable` holding `assets` (sorted by key), defining the
// function `function_name` (qualified, e.g. "orvane::shell::embedded_front_end") that returns it.
// The global hash list covers every ".js" asset, the per-page lists every ".html" asset.
std::expected<std::string, std::string> write_asset_table(std::span<const SourceAsset> assets,
                                                          std::string_view function_name);

}  // namespace orvane::tools
