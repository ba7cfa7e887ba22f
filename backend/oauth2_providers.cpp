/*
 * Turns the settings file into the list of sign-in providers and builds what a client needs to
 * start signing in with one. Loading begins with built-in values for a known name, lays the
 * entry's own values over them and refuses the whole file if a required one is still empty.
 * Building an entry draws a new state and verifier and stores neither, so the client has to bring
 * the verifier back with its code.
 */
#include "oauth2_providers.hpp"

#include <sodium.h>

#include <fstream>
#include <system_error>

#include "query_string.hpp"
#include "token.hpp"

namespace orvane::backend {
namespace {

struct KnownProvider {
  const char* name;
  const char* display_name;
  const char* auth_url;
  const char* token_url;
  std::vector<std::string> issuers;
  const char* scopes;
  bool form_post;
};

const std::vector<KnownProvider>& known_providers() {
  static const std::vector<KnownProvider> known = {
      {"google", "Google", "https://accounts.google.com/o/oauth2/v2/auth",
       "https://oauth2.googleapis.com/token",
       {"https://accounts.google.com", "accounts.google.com"}, "openid email profile", false},
      {"apple", "Apple", "https://appleid.apple.com/auth/authorize",
       "https://appleid.apple.com/auth/token", {"https://appleid.apple.com"}, "name email", true},
  };
  return known;
}

std::string random_text(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64url(raw);
}

// The fallback serves a key that is absent or not a string; an empty string in the file counts as
// given and replaces it.
std::string text_of(const nlohmann::json& entry, const char* key, std::string fallback = "") {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

}  // namespace

// Hashes the verifier's characters as they stand, not the bytes they encode, because the provider
// hashes the text it receives in the exchange.
std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                     verifier.size());
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::expected<std::vector<OAuth2Provider>, std::string> load_oauth2_providers(
    const std::filesystem::path& data_dir) {
  const auto file = data_dir / kOAuth2SettingsFile;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return std::vector<OAuth2Provider>{};
  std::ifstream in(file);
  auto settings = nlohmann::json::parse(in, nullptr, false);
  const std::string where = file.string() + ": ";
  if (settings.is_discarded() || !settings.is_object()) {
    return std::unexpected(where + "not a JSON object");
  }
  std::vector<OAuth2Provider> providers;
  for (const auto& [name, entry] : settings.items()) {
    if (!entry.is_object()) return std::unexpected(where + name + " is not an object");
    OAuth2Provider p{.name = name, .display_name = name};
    for (const auto& known : known_providers()) {
      if (name != known.name) continue;
      // Filled by position, so the order must follow the fields of OAuth2Provider; the two empty
      // strings are the client id and secret, read just below.
      p = {name,   known.display_name, "", "", known.auth_url, known.token_url, known.issuers,
           known.scopes, known.form_post};
    }
    p.client_id = text_of(entry, "clientId");
    p.client_secret = text_of(entry, "clientSecret");
    p.display_name = text_of(entry, "displayName", p.display_name);
    p.auth_url = text_of(entry, "authURL", p.auth_url);
    p.token_url = text_of(entry, "tokenURL", p.token_url);
    p.scopes = text_of(entry, "scopes", p.scopes.empty() ? "openid email" : p.scopes);
    // A given issuer replaces the built-in list instead of joining it: a google entry with its own
    // issuer drops both Google spellings.
    if (auto issuer = text_of(entry, "issuer"); !issuer.empty()) p.issuers = {issuer};
    if (p.client_id.empty() || p.client_secret.empty() || p.auth_url.empty() ||
        p.token_url.empty() || p.issuers.empty()) {
      return std::unexpected(where + name +
                             " needs clientId and clientSecret (and authURL, tokenURL and issuer "
                             "for a provider other than google and apple)");
    }
    providers.push_back(std::move(p));
  }
  return providers;
}

nlohmann::json oauth2_method(const OAuth2Provider& p) {
  // 24 bytes become 32 characters and 48 become 64, which is within the 43 to 128 that PKCE allows
  // for a verifier.
  const std::string state = random_text(24);
  const std::string verifier = random_text(48);
  const std::string challenge = pkce_challenge(verifier);
  // The configured address may carry a query already: one ending in "?tenant=1" goes on with
  // "&client_id=".
  std::string url = p.auth_url + (p.auth_url.find('?') == std::string::npos ? "?" : "&");
  url += "client_id=" + percent_encode(p.client_id) + "&response_type=code" +
         "&scope=" + percent_encode(p.scopes) + "&state=" + percent_encode(state) +
         "&code_challenge=" + challenge + "&code_challenge_method=S256";
  if (p.form_post) url += "&response_mode=form_post";
  // Has to stay last: a parameter added after it would take the address the client appends as its
  // own value.
  url += "&redirect_uri=";
  return {{"name", p.name},
          {"displayName", p.display_name},
          {"state", state},
          {"authURL", url},
          {"codeVerifier", verifier},
          {"codeChallenge", challenge},
          {"codeChallengeMethod", "S256"}};
}

// The answer points into the given vector, so it holds only while that vector is neither changed
// nor destroyed.
const OAuth2Provider* find_oauth2_provider(const std::vector<OAuth2Provider>& providers,
                                           std::string_view name) {
  for (const auto& p : providers) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace orvane::backend
