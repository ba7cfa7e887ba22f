#pragma once

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvane::backend {

// One OAuth2 / OpenID Connect provider the backend signs users in with. Only providers with a
// client id and secret in the settings are offered.
struct OAuth2Provider {
  std::string name;
  std::string display_name;
  std::string client_id;
  std::string client_secret;
  std::string auth_url;
  std::string token_url;
  // The `iss` its ID tokens carry; Google writes it with and without the scheme.
  std::vector<std::string> issuers;
  std::string scopes;
  // Apple answers with a form POST when it is asked for the name or e-mail.
  bool form_post = false;
};

// The settings file in the data folder: {"google": {"clientId": "...", "clientSecret": "..."}, ...}.
// Google and Apple need nothing more; any other name, or a stand-in, also gives "authURL",
// "tokenURL", "issuer" and optionally "displayName" and "scopes".
inline constexpr const char* kOAuth2SettingsFile = "oauth2-providers.json";

// The configured providers, none when the file is absent; an unreadable file or an incomplete
// entry is an error, so that a typo does not silently turn sign-in off.
std::expected<std::vector<OAuth2Provider>, std::string> load_oauth2_providers(
    const std::filesystem::path& data_dir);

// The auth-methods entry of a provider: a fresh state and PKCE pair, and the authorisation
// address ending in its empty redirect parameter, which the client completes.
nlohmann::json oauth2_method(const OAuth2Provider& provider);

const OAuth2Provider* find_oauth2_provider(const std::vector<OAuth2Provider>& providers,
                                           std::string_view name);

// base64url(SHA-256(verifier)), the S256 challenge.
std::string pkce_challenge(std::string_view verifier);

}  // namespace orvane::backend
