#include "asset_embedder/write_asset_table.hpp"

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "asset_embedder/csp_hashes.hpp"

namespace orvane::tools {

std::expected<std::string, std::string> brotli_compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &out_size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::unexpected("Brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

namespace {

void append_octal(std::string& out, unsigned char c) {
  out += '\\';
  out += char('0' + (c >> 6));
  out += char('0' + ((c >> 3) & 7));
  out += char('0' + (c & 7));
}

// A C++ string literal. Keys and hash sources are plain ASCII from the build, but escaping every
// byte outside printable ASCII keeps the source valid for any file name.
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += char(c);
    } else {
      append_octal(out, c);
    }
  }
  return out + "\"";
}

// Bytes as a string literal split over lines; every byte is an octal escape of three digits, so
// no escape can run into the character after it.
std::string byte_literal(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out += i == 0 ? "\n    \"" : "\"\n    \"";
    append_octal(out, static_cast<unsigned char>(bytes[i]));
  }
  return out + "\"";
}

std::string kind_name(shell::CspHashKind kind) {
  return kind == shell::CspHashKind::kScript ? "orvane::shell::CspHashKind::kScript"
                                             : "orvane::shell::CspHashKind::kStyle";
}

// A constexpr array of hash sources named `name`, or nothing when the list is empty (C++ has no
// empty arrays; the table then gets an empty span).
std::string hash_array(std::string_view name, const std::vector<HashSource>& hashes) {
  if (hashes.empty()) return "";
  std::string out = "constexpr orvane::shell::CspHashSource " + std::string(name) + "[] = {\n";
  for (const auto& hash : hashes) {
    out += "    {" + kind_name(hash.kind) + ", " + cpp_literal(hash.source) + "},\n";
  }
  return out + "};\n";
}

std::string span_of(std::string_view name, bool empty) {
  return empty ? "std::span<const orvane::shell::CspHashSource>{}" : std::string(name);
}

}  // namespace

std::expected<std::string, std::string> write_asset_table(std::span<const SourceAsset> assets,
                                                          std::string_view function_name) {
  const std::size_t split = function_name.rfind("::");
  if (split == std::string_view::npos || split == 0) {
    return std::unexpected("the function name must be qualified by a namespace");
  }
  std::string out =
      "// Written by orvane_asset_embedder from the front end's build output. Do not edit.\n"
      "#include <span>\n\n"
      "#include \"shell/embedded_asset_table.hpp\"\n\n"
      "namespace {\n\n";

  std::string asset_rows;
  std::vector<HashSource> global_hashes;
  std::string page_rows;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const SourceAsset& asset = assets[i];
    auto compressed = brotli_compress(asset.bytes);
    if (!compressed) return std::unexpected(compressed.error());
    const std::string array = "kAsset" + std::to_string(i);
    out += "constexpr unsigned char " + array + "[] =" + byte_literal(*compressed) + ";\n\n";
    asset_rows += "    {" + cpp_literal(asset.key) + ", std::span<const unsigned char>(" + array +
                  ", " + std::to_string(compressed->size()) + "), " +
                  std::to_string(asset.bytes.size()) + "},\n";
    if (asset.key.ends_with(".js")) {
      global_hashes.push_back({shell::CspHashKind::kScript, sha256_source(asset.bytes)});
    }
    if (asset.key.ends_with(".html")) {
      const auto page_hashes = inline_element_hashes(asset.bytes);
      const std::string name = "kPageHashes" + std::to_string(i);
      out += hash_array(name, page_hashes);
      page_rows +=
          "    {" + cpp_literal(asset.key) + ", " + span_of(name, page_hashes.empty()) + "},\n";
    }
  }
  out += hash_array("kGlobalHashes", global_hashes);
  if (!assets.empty()) {
    out += "constexpr orvane::shell::EmbeddedAsset kAssets[] = {\n" + asset_rows + "};\n";
  }
  if (!page_rows.empty()) {
    out += "constexpr orvane::shell::PageHashList kPageHashList[] = {\n" + page_rows + "};\n";
  }
  const std::string name_space(function_name.substr(0, split));
  out += "\n}  // namespace\n\nnamespace " + name_space +
         " {\n\norvane::shell::EmbeddedAssetTable " + std::string(function_name.substr(split + 2)) +
         "() {\n  return orvane::shell::EmbeddedAssetTable(" +
         (assets.empty() ? "std::span<const orvane::shell::EmbeddedAsset>{}" : "kAssets") + ", " +
         span_of("kGlobalHashes", global_hashes.empty()) + ", " +
         (page_rows.empty() ? "std::span<const orvane::shell::PageHashList>{}" : "kPageHashList") +
         ");\n}\n\n}  // namespace " + name_space + "\n";
  return out;
}

}  // namespace orvane::tools
