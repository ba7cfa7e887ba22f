/*
 * Builds TLS client contexts and keeps one of them for the whole process. make_tls_client_context
 * sets up a fresh context step by step and returns an error text at the first step that fails, so
 * a half-configured context never leaves it. install_tls_client_context stores such a context
 * under installed_mutex, and process_tls_client_context calls it before reading the stored
 * pointer, so callers need no set-up order.
 */
#include "net/tls_client_context.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <mutex>

namespace orvane::net {
namespace {

namespace ssl = boost::asio::ssl;

// TLS 1.3 first, then TLS 1.2 with forward secrecy only; nothing weaker is ever offered.
constexpr const char* kTls13Suites =
    "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kGroups = "X25519:P-256:P-384";

std::string openssl_error(const char* what) {
  std::string text = what;
  // Takes the oldest entry of OpenSSL's per-thread error queue. Code 0 means the queue is empty,
  // and the text is then `what` alone.
  if (unsigned long code = ERR_get_error(); code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  // Drops the entries still queued; a leftover would otherwise be reported for a later failure on
  // this thread.
  ERR_clear_error();
  return text;
}

std::mutex installed_mutex;
TlsClientContext installed;

}  // namespace

std::expected<TlsClientContext, std::string> make_tls_client_context(
    const std::optional<std::string>& trusted_ca_pem) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
  SSL_CTX* native = context->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) {
    return std::unexpected(openssl_error("cannot set the lowest TLS version"));
  }
  // OpenSSL keeps the TLS 1.3 suites apart from the older cipher list, so each needs its own call.
  if (SSL_CTX_set_ciphersuites(native, kTls13Suites) != 1 ||
      SSL_CTX_set_cipher_list(native, kTls12Suites) != 1) {
    return std::unexpected(openssl_error("cannot set the cipher suites"));
  }
  if (SSL_CTX_set1_groups_list(native, kGroups) != 1) {
    return std::unexpected(openssl_error("cannot set the key exchange groups"));
  }
  SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);

  boost::system::error_code ec;
  if (trusted_ca_pem) {
    context->add_certificate_authority(boost::asio::buffer(*trusted_ca_pem), ec);
  } else {
    context->set_default_verify_paths(ec);
  }
  if (ec) return std::unexpected("cannot load the trusted certificates: " + ec.message());
  context->set_verify_mode(ssl::verify_peer);
  return context;
}

std::expected<TlsInstallOutcome, std::string> install_tls_client_context() {
  std::lock_guard lock(installed_mutex);
  if (installed) return TlsInstallOutcome::kAlreadyInstalled;
  auto context = make_tls_client_context();
  // A failed build leaves `installed` null, so the next call tries again.
  if (!context) return std::unexpected(context.error());
  installed = std::move(*context);
  return TlsInstallOutcome::kInstalled;
}

std::expected<TlsClientContext, std::string> process_tls_client_context() {
  if (auto outcome = install_tls_client_context(); !outcome)
    return std::unexpected(outcome.error());
  // The lock taken inside install_tls_client_context is released by now. std::mutex is not
  // recursive, so locking before that call would deadlock.
  std::lock_guard lock(installed_mutex);
  return installed;
}

}  // namespace orvane::net
