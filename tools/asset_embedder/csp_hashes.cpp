/*
 * Computes the hash sources by which a content security policy can admit inline scripts and
 * styles. A light scan, not a full HTML parse, finds each script or style start tag, reads its
 * attribute names, and hashes the text up to the closing tag unless an attribute rules the element
 * out.
 */
#include "asset_embedder/csp_hashes.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace orvane::tools {

std::string sha256_source(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digest_size, EVP_sha256(), nullptr) !=
      1) {
    throw std::runtime_error("SHA-256 failed");
  }
  // Base64 needs 4 characters for every 3 bytes begun, plus the terminating zero that
  // EVP_EncodeBlock writes but does not count. A 32-byte digest gives 44 characters.
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
  const int base64_size = EVP_EncodeBlock(base64.data(), digest.data(), int(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), base64_size) + "'";
}

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // Taking each byte as unsigned char matters, as tolower is undefined for negative values other
  // than EOF.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The start tag that begins at `at` (just after "<" + name): its end and its attribute names.
struct StartTag {
  std::size_t end = 0;  // one past ">"
  std::vector<std::string> attributes;
};

// Gives nothing when the input ends before the tag does, including inside a quoted value. Names
// are lowercased and values skipped, so ` data-x="src">` yields only "data-x".
std::optional<StartTag> read_start_tag(std::string_view html, std::size_t at) {
  StartTag tag;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '>') {
      tag.end = at + 1;
      return tag;
    }
    if (is_space(c) || c == '/') {
      ++at;
      continue;
    }
    const std::size_t name_start = at;
    while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' &&
           html[at] != '/') {
      ++at;
    }
    tag.attributes.push_back(lower(html.substr(name_start, at - name_start)));
    while (at < html.size() && is_space(html[at])) ++at;
    // An attribute without a value: what follows is read as the next attribute or the end of the
    // tag.
    if (at >= html.size() || html[at] != '=') continue;
    ++at;
    while (at < html.size() && is_space(html[at])) ++at;
    if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
      // The value runs to the next quote of the same kind, so a ">" or the other quote inside it
      // does not end the tag.
      const std::size_t close = html.find(html[at], at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 1;
    } else {
      while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<HashSource> inline_element_hashes(std::string_view html) {
  // Lowercasing works byte for byte and keeps the length, so offsets found in the folded copy are
  // valid in html. Contents are hashed from html, since changing case would change the hash.
  const std::string folded = lower(html);
  std::vector<HashSource> hashes;
  std::size_t at = 0;
  while (true) {
    const std::size_t script = folded.find("<script", at);
    const std::size_t style = folded.find("<style", at);
    // npos is the largest value, so min picks whichever tag exists and gives npos only when
    // neither does.
    const std::size_t open = std::min(script, style);
    if (open == std::string::npos) break;
    const bool is_script = open == script;
    const std::string_view name = is_script ? "script" : "style";
    const std::size_t after_name = open + 1 + name.size();
    if (after_name < html.size() && !is_space(html[after_name]) && html[after_name] != '>' &&
        html[after_name] != '/') {
      at = after_name;  // another element whose name starts the same, e.g. "<styles>"
      continue;
    }
    const auto tag = read_start_tag(html, after_name);
    if (!tag) break;
    const std::size_t close = folded.find("</" + std::string(name), tag->end);
    if (close == std::string::npos) break;
    const auto has = [&](std::string_view attribute) {
      return std::ranges::find(tag->attributes, attribute) != tag->attributes.end();
    };
    if (!has("src") && !has("nonce")) {
      hashes.push_back({is_script ? shell::CspHashKind::kScript : shell::CspHashKind::kStyle,
                        sha256_source(html.substr(tag->end, close - tag->end))});
    }
    // Resuming at the closing tag skips the contents, so a "<style" inside a script's text is not
    // taken for an element.
    at = close;
  }
  return hashes;
}

}  // namespace orvane::tools
