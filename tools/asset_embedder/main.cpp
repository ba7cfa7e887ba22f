// orvane_asset_embedder FOLDER OUTPUT FUNCTION: writes the C++ source of the embedded asset table
// of the front end's build output FOLDER to OUTPUT, as the function FUNCTION.
#include <cstdio>
#include <fstream>

#include "asset_embedder/collect_assets.hpp"
#include "asset_embedder/write_asset_table.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER OUTPUT FUNCTION\n", argv[0]);
    return 2;
  }
  const auto assets = orvane::tools::collect_assets(argv[1]);
  if (!assets) {
    std::fprintf(stderr, "asset embedder: %s\n", assets.error().c_str());
    return 1;
  }
  const auto source = orvane::tools::write_asset_table(*assets, argv[3]);
  if (!source) {
    std::fprintf(stderr, "asset embedder: %s\n", source.error().c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << *source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "asset embedder: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
