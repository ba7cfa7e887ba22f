#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::shell {

// Whether a hash source of the page policy admits a script or a style element.
enum class CspHashKind { kScript, kStyle };

// One hash source of the page policy: its kind and its text "'sha256-<padded Base64>'".
struct CspHashSource {
  CspHashKind kind;
  std::string_view source;
};

// One file of the front-end build: its key ("/" + path in the build folder), its bytes
// Brotli-compressed, and their size once decompressed.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const unsigned char> brotli;
  std::size_t size;
};

// The hash sources that apply to one HTML page only.
struct PageHashList {
  std::string_view page_key;
  std::span<const CspHashSource> hashes;
};

// The embedded front end. The build's asset embedder writes one as static data; the table only
// points at it, so it is cheap to move and never owns heap memory.
class EmbeddedAssetTable {
 public:
  // `assets` and `page_hashes` must be sorted by key in ascending byte order (the embedder writes
  // them so); an unsorted table is a build fault and throws std::logic_error.
  EmbeddedAssetTable(std::span<const EmbeddedAsset> assets,
                     std::span<const CspHashSource> global_hashes,
                     std::span<const PageHashList> page_hashes);

  // The decompressed bytes of the asset stored under exactly `key`, or nothing. Stored bytes that
  // fail to decompress are a build fault and throw std::logic_error.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;

  // Every asset, in ascending byte order of keys.
  std::span<const EmbeddedAsset> assets() const { return assets_; }

  // The hash sources of every script file of the build, in ascending byte order of their paths.
  std::span<const CspHashSource> global_hashes() const { return global_hashes_; }

  // The hash sources of the inline elements of one HTML page; empty for any other key.
  std::span<const CspHashSource> page_hashes(std::string_view page_key) const;

 private:
  const EmbeddedAsset* find(std::string_view key) const;

  std::span<const EmbeddedAsset> assets_;
  std::span<const CspHashSource> global_hashes_;
  std::span<const PageHashList> page_hashes_;
};

}  // namespace orvane::shell
