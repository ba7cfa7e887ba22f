#pragma once

#include "shell/embedded_asset_table.hpp"

namespace orvane::shell {

// The front end of this build, written by the asset embedder from webui's build output
// (library orvane_embedded_assets).
EmbeddedAssetTable embedded_front_end();

}  // namespace orvane::shell
