/*
 * Writes fresh nonces into a page and builds the content security policy that admits the same
 * nonces. make_page_policy sorts the hashes by kind, lets fill_nonces change the page text, and
 * passes what it drew to add_sources. The page must be sent with the policy from the same call, or
 * its inline elements will not match.
 */
#include "shell/page_policy.hpp"

#include <algorithm>
#include <vector>

#include "common/os_random.hpp"

namespace orvane::shell {

namespace {

// Replaces each occurrence of `placeholder`, left to right, with a fresh nonce; answers them in
// that order.
std::vector<std::string> fill_nonces(std::string& page_text, std::string_view placeholder) {
  std::vector<std::string> nonces;
  for (std::size_t at = page_text.find(placeholder); at != std::string::npos;
       at = page_text.find(placeholder, at)) {
    nonces.push_back(std::to_string(common::os_random_u64()));
    page_text.replace(at, placeholder.size(), nonces.back());
    // The search goes on behind the nonce just written, so inserted text is not searched again.
    at += nonces.back().size();
  }
  return nonces;
}

void add_sources(CspDirectives& directives, std::string_view name,
                 const std::vector<std::string>& nonces, const std::vector<std::string>& hashes) {
  // A new directive would replace the fallback to "default-src", so none is made when there is
  // nothing to admit.
  if (nonces.empty() && hashes.empty()) return;
  auto directive = std::ranges::find(directives, name, &CspDirective::name);
  if (directive == directives.end()) {
    directives.push_back({std::string(name), {}});
    // The iterator from the search was the old end, so the new element's place is taken afresh.
    directive = directives.end() - 1;
  }
  auto& sources = directive->sources;
  if (std::ranges::find(sources, "'self'") == sources.end()) sources.emplace_back("'self'");
  // Nonces get their quotes here; the hash sources are inserted as they are and must already carry
  // them.
  for (const auto& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  sources.insert(sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

std::string make_page_policy(const CspDirectives& configured,
                             std::span<const CspHashSource> global_hashes,
                             std::span<const CspHashSource> page_hashes, std::string& page_text) {
  // Nonces belong to one page, so they go into a copy and do not pile up in the configured
  // directives.
  CspDirectives directives = configured;
  std::vector<std::string> script_hashes;
  std::vector<std::string> style_hashes;
  for (const auto list : {global_hashes, page_hashes}) {
    for (const auto& hash : list) {
      (hash.kind == CspHashKind::kScript ? script_hashes : style_hashes).emplace_back(hash.source);
    }
  }
  // If neither directive is configured, this order puts "script-src" before "style-src" in the
  // header.
  add_sources(directives, "script-src", fill_nonces(page_text, kScriptNoncePlaceholder),
              script_hashes);
  add_sources(directives, "style-src", fill_nonces(page_text, kStyleNoncePlaceholder),
              style_hashes);

  std::string policy;
  for (const auto& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    for (const auto& source : directive.sources) policy += " " + source;
  }
  return policy;
}

}  // namespace orvane::shell
