#pragma once

#include <boost/asio/ssl/context.hpp>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace orvane::net {

using TlsClientContext = std::shared_ptr<boost::asio::ssl::context>;

enum class TlsInstallOutcome { kInstalled, kAlreadyInstalled };

// Builds a client context with the program's suites and groups and peer verification switched on.
// Without `trusted_ca_pem` it trusts the system store; with it, only the certificates in that PEM
// text (tests hand in the CA they generated).
std::expected<TlsClientContext, std::string> make_tls_client_context(
    const std::optional<std::string>& trusted_ca_pem = std::nullopt);

// Installs the process-wide client context that every HTTPS client uses unless it is given its own.
// Only the first call installs; later calls leave it as it is and say so.
std::expected<TlsInstallOutcome, std::string> install_tls_client_context();

// The installed context; installs it first when start-up has not done so yet.
std::expected<TlsClientContext, std::string> process_tls_client_context();

}  // namespace orvane::net
