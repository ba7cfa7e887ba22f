/*
 * Turns a request path into an embedded asset with its MIME type and, for pages of the main web
 * view, a content security policy. Both public functions go through resolve() and differ only in
 * the Policy they pass. find_key() normalises the path and tries the fallbacks in order; the key
 * it settles on, not the requested path, then decides the type, the bytes and the page hashes.
 */
#include "shell/asset_resolver.hpp"

#include <array>
#include <utility>

#include "common/hex_digit.hpp"
#include "common/log.hpp"
#include "common/utf8_lossy.hpp"
#include "shell/page_policy.hpp"

namespace orvane::shell {

namespace {

// "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i + 2 must still be a valid index, so a "%" among the last two characters is copied as it
    // is.
    if (text[i] == '%' && i + 2 < text.size() && common::hex_digit_value(text[i + 1]) >= 0 &&
        common::hex_digit_value(text[i + 2]) >= 0) {
      // "%2D" gives 2 * 16 + 13 = 45, the byte for "-".
      out += char(common::hex_digit_value(text[i + 1]) * 16 + common::hex_digit_value(text[i + 2]));
      // Skipping the digits keeps decoding to a single pass: "%2541" becomes "%41", not "A".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view mime_type_of(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // The dot is part of each suffix, so "x.mjs" does not match ".js" and the order of the table
    // does not matter. The comparison is case-sensitive.
    if (key.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

// The key of the asset that answers `request_path`, after the single-page fallbacks.
std::expected<std::string, std::string> find_key(const EmbeddedAssetTable& assets,
                                                 std::string_view request_path) {
  // Done before decoding, so a trailing "%2F" is not dropped.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = common::to_utf8_lossy(percent_decode(request_path));
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";

  // First match wins: "about" tries "/about", "/about.html", "/about/index.html", then
  // "/index.html". A miss is therefore possible only when the table has no "/index.html".
  const std::string candidates[] = {"/" + path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    // The table's keys all begin with "/"; the later candidates are looked up in that form.
    const std::string key = candidate.starts_with('/') ? candidate : "/" + candidate;
    if (assets.contains(key)) return key;
    common::log(common::LogLevel::kDebug, "asset " + candidate + " not found");
  }
  const std::string miss = "asset not found: " + path;
  common::log(common::LogLevel::kError, miss);
  return std::unexpected(miss);
}

enum class Policy { kAttach, kOmit };

std::expected<ResolvedAsset, std::string> resolve(const AppContext& context,
                                                  std::string_view request_path, Policy policy) {
  auto key = find_key(context.assets, request_path);
  if (!key) return std::unexpected(key.error());
  // find_key() returns only keys the table contains, which is what permits dereferencing get().
  ResolvedAsset asset{*key, std::string(mime_type_of(*key)), *context.assets.get(*key), {}};
  if (policy == Policy::kAttach && key->ends_with(".html")) {
    // Must come before the policy is made, because make_page_policy() works on these bytes and the
    // nonces in the header have to match the page.
    asset.bytes = common::to_utf8_lossy(asset.bytes);
    asset.content_security_policy =
        make_page_policy(context.config.security.csp, context.assets.global_hashes(),
                         context.assets.page_hashes(*key), asset.bytes);
  }
  return asset;
}

}  // namespace

std::expected<ResolvedAsset, std::string> resolve_asset(const AppContext& context,
                                                        std::string_view request_path) {
  return resolve(context, request_path, Policy::kAttach);
}

std::expected<ResolvedAsset, std::string> resolve_overlay_asset(const AppContext& context,
                                                                std::string_view request_path) {
  return resolve(context, request_path, Policy::kOmit);
}

}  // namespace orvane::shell
