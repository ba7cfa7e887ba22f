/*
 * Checks the process-wide context and freshly built ones, reading settings back from the native
 * OpenSSL handle. The first test works on state that lasts for the whole process, while the other
 * two build contexts of their own and leave that state alone.
 */
#include "net/tls_client_context.hpp"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>
#include <vector>

namespace orvane::net {
namespace {

TEST(TlsClientContext, InstallsOnceAndAnswersTheSameContextAfterwards) {
  // Which outcome this call reports is not asserted, because something else in the process may
  // have installed the context before.
  auto first = install_tls_client_context();
  ASSERT_TRUE(first.has_value()) << first.error();
  auto second = install_tls_client_context();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, TlsInstallOutcome::kAlreadyInstalled);
  auto a = process_tls_client_context();
  auto b = process_tls_client_context();
  ASSERT_TRUE(a && b);
  // Comparing raw pointers shows that both callers share one context rather than holding two equal
  // ones.
  EXPECT_EQ(a->get(), b->get());
}

TEST(TlsClientContext, OffersTheNineSuitesInOrderAndVerifiesPeers) {
  auto context = make_tls_client_context();
  ASSERT_TRUE(context.has_value()) << context.error();
  SSL_CTX* native = (*context)->native_handle();
  std::vector<std::string> names;
  // The stack still belongs to the context and must not be freed here.
  STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(native);
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    // OpenSSL's own names differ from the standard ones: ECDHE-RSA-AES128-GCM-SHA256 is listed as
    // TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256.
    names.emplace_back(SSL_CIPHER_standard_name(sk_SSL_CIPHER_value(ciphers, i)));
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "TLS_AES_256_GCM_SHA384",
                       "TLS_AES_128_GCM_SHA256",
                       "TLS_CHACHA20_POLY1305_SHA256",
                       "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384",
                       "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
                       "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256",
                       "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",
                       "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",
                       "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256",
                   }));
  // The verify mode is a set of flags, so only the peer bit is compared.
  EXPECT_EQ(SSL_CTX_get_verify_mode(native) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);
  EXPECT_EQ(SSL_CTX_get_min_proto_version(native), TLS1_2_VERSION);
}

TEST(TlsClientContext, RefusesATrustTextWithoutACertificate) {
  EXPECT_FALSE(make_tls_client_context(std::string("not a certificate")).has_value());
}

}  // namespace
}  // namespace orvane::net
