#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <string>

#include "oauth2_providers.hpp"

namespace orvane::backend {

// Who the provider says signed in, read from the ID token of its token endpoint.
struct OAuth2Identity {
  std::string subject;
  std::string email;
  bool email_verified = false;
};

// The code flow's second half: the code, the PKCE verifier and the redirect address go to the
// provider's token endpoint with the client's secret. The ID token comes straight from that
// endpoint over TLS, which vouches for its issuer, so its signature is not checked again; its
// issuer, audience and expiry are. Plain HTTP is allowed only to a loopback stand-in.
boost::asio::awaitable<std::expected<OAuth2Identity, std::string>> exchange_oauth2_code(
    const OAuth2Provider& provider, const std::string& code, const std::string& code_verifier,
    const std::string& redirect_url, std::chrono::system_clock::time_point now);

// The claims check on its own: answers the identity or why the token is refused.
std::expected<OAuth2Identity, std::string> read_id_token(const OAuth2Provider& provider,
                                                         const std::string& id_token,
                                                         std::chrono::system_clock::time_point now);

}  // namespace orvane::backend
