/*
 * Trades an authorization code for the provider's ID token and reads the signed-in identity from
 * it. exchange_oauth2_code parses the token address, posts the form over TCP or TLS, and hands the
 * `id_token` of the JSON answer to read_id_token, which checks issuer, audience, expiry and
 * subject. Inside, network failures travel as empty optionals; the caller receives one of three
 * fixed messages that tell an unreachable provider, a declined exchange and a refused token apart.
 */
#include "oauth2_code_exchange.hpp"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <charconv>
#include <optional>

#include "query_string.hpp"
#include "token.hpp"

namespace orvane::backend {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::use_awaitable;

namespace {

constexpr auto kDeadline = std::chrono::seconds(15);
// A larger body makes the read fail, and the provider then counts as unreachable.
constexpr std::size_t kAnswerLimit = 256 * 1024;
const std::string kUnreachable = "The OAuth2 provider could not be reached.";

struct Endpoint {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
};

bool is_loopback(std::string_view host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// Splits an http or https address into the parts a connection needs, with port 443 or 80 when none
// is given and `/` when there is no path. An authority of `[::1]:9000` gives host `::1`, without
// the brackets, and port 9000.
std::optional<Endpoint> parse_endpoint(std::string_view url) {
  Endpoint e;
  if (url.starts_with("https://")) {
    e.tls = true;
    url.remove_prefix(8);
  } else if (url.starts_with("http://")) {
    url.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  const auto slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  e.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  // An @ would mean user information before the host, which is not supported.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority;
  std::string_view port = e.tls ? "443" : "80";
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      port = authority.substr(close + 2);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  unsigned number = 0;
  // The number must fill the whole port text and lie between 1 and 65535, so `443x`, an empty port
  // and 0 are refused.
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || ec != std::errc{} || end != port.data() + port.size() || number == 0 ||
      number > 65535) {
    return std::nullopt;
  }
  e.host = std::string(host);
  e.port = std::string(port);
  // The form carries the client secret and the code, so plain http is accepted just for the hosts
  // is_loopback recognises.
  if (!e.tls && !is_loopback(e.host)) return std::nullopt;
  return e;
}

// Built on first use and then shared by the TLS connections, so the system's certificate
// authorities are loaded once. The language makes this initialisation happen once even when
// threads race for it.
asio::ssl::context& tls_context() {
  static asio::ssl::context context = [] {
    asio::ssl::context c(asio::ssl::context::tls_client);
    c.set_default_verify_paths();
    c.set_verify_mode(asio::ssl::verify_peer);
    return c;
  }();
  return context;
}

using Answer = http::response<http::string_body>;

// Sends the request and reads one answer, over the plain or the TLS stream alike. as_tuple
// delivers errors as values instead of exceptions, and a failure of either step becomes an empty
// result.
template <typename Stream>
awaitable<std::optional<Answer>> exchange(Stream& stream, http::request<http::string_body>& req) {
  auto [write_ec, written] =
      co_await http::async_write(stream, req, asio::as_tuple(use_awaitable));
  if (write_ec) co_return std::nullopt;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kAnswerLimit);
  auto [read_ec, read] =
      co_await http::async_read(stream, buffer, parser, asio::as_tuple(use_awaitable));
  if (read_ec) co_return std::nullopt;
  co_return parser.release();
}

awaitable<std::optional<Answer>> post_form(const Endpoint& e, std::string body) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(executor);
  auto [resolve_ec, addresses] =
      co_await resolver.async_resolve(e.host, e.port, asio::as_tuple(use_awaitable));
  if (resolve_ec) co_return std::nullopt;

  http::request<http::string_body> req{http::verb::post, e.target, 11};
  req.set(http::field::host, e.host);
  req.set(http::field::content_type, "application/x-www-form-urlencoded");
  req.set(http::field::accept, "application/json");
  req.body() = std::move(body);
  req.prepare_payload();

  beast::tcp_stream tcp(executor);
  // Set once before connecting and not renewed, so connect, handshake, write and read share these
  // 15 seconds. The timer moves along with the stream into the TLS layer.
  tcp.expires_after(kDeadline);
  auto [connect_ec, connected] =
      co_await tcp.async_connect(addresses, asio::as_tuple(use_awaitable));
  if (connect_ec) co_return std::nullopt;
  if (!e.tls) co_return co_await exchange(tcp, req);

  // Takes over the socket; `tcp` must not be used after this line.
  beast::ssl_stream<beast::tcp_stream> tls(std::move(tcp), tls_context());
  // Sends the host name in the handshake, which a server with several names needs to choose its
  // certificate. It has to be set before the handshake starts.
  if (!SSL_set_tlsext_host_name(tls.native_handle(), e.host.c_str())) co_return std::nullopt;
  // verify_peer alone checks that the certificate chains to a known authority; this also demands
  // that it was issued for this host.
  tls.set_verify_callback(asio::ssl::host_name_verification(e.host));
  auto [handshake_ec] = co_await tls.async_handshake(asio::ssl::stream_base::client,
                                                     asio::as_tuple(use_awaitable));
  if (handshake_ec) co_return std::nullopt;
  co_return co_await exchange(tls, req);
}

// The audience may be one text or a list of them; for a list it is enough that one entry equals
// the client id, and entries of other types are skipped.
bool names_audience(const nlohmann::json& aud, const std::string& client_id) {
  if (aud.is_string()) return aud.get<std::string>() == client_id;
  if (!aud.is_array()) return false;
  for (const auto& a : aud) {
    if (a.is_string() && a.get<std::string>() == client_id) return true;
  }
  return false;
}

}  // namespace

std::expected<OAuth2Identity, std::string> read_id_token(const OAuth2Provider& provider,
                                                         const std::string& id_token,
                                                         std::chrono::system_clock::time_point now) {
  const std::string refused = "The OAuth2 provider's ID token was refused.";
  const auto first = id_token.find('.');
  // If there is no first dot, the search starts at npos and finds nothing, so a single check
  // covers both. For `h.p.s` the dots are at 1 and 3 and the payload is `p`.
  const auto second = id_token.find('.', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::unexpected(refused);
  auto payload = from_base64url(std::string_view(id_token).substr(first + 1, second - first - 1));
  if (!payload) return std::unexpected(refused);
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  // Parsing without exceptions yields a discarded value for broken JSON, which is no object
  // either. This must come before the calls of claims.value, which throws on anything but an
  // object.
  if (!claims.is_object()) return std::unexpected(refused);
  const auto iss = claims.value("iss", nlohmann::json()).is_string()
                       ? claims["iss"].get<std::string>()
                       : std::string();
  const bool known_issuer =
      std::find(provider.issuers.begin(), provider.issuers.end(), iss) != provider.issuers.end();
  const auto exp = claims.find("exp");
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const auto sub = claims.find("sub");
  // `exp` has to lie strictly after the current second: a token with exp 1000 passes at 999 and is
  // refused at 1000. A missing claim or one of the wrong type is refused with the same message.
  if (!known_issuer || !names_audience(claims.value("aud", nlohmann::json()), provider.client_id) ||
      exp == claims.end() || !exp->is_number() || exp->get<double>() <= seconds ||
      sub == claims.end() || !sub->is_string() || sub->get<std::string>().empty()) {
    return std::unexpected(refused);
  }
  OAuth2Identity identity{sub->get<std::string>()};
  // The email is optional; without it the identity still stands on `sub`.
  if (auto email = claims.find("email"); email != claims.end() && email->is_string()) {
    identity.email = email->get<std::string>();
  }
  // Apple writes the flag as a text.
  const auto verified = claims.value("email_verified", nlohmann::json());
  // Accepts the boolean true or exactly the text "true"; a missing claim, a number or another
  // spelling counts as not verified.
  identity.email_verified =
      (verified.is_boolean() && verified.get<bool>()) || (verified.is_string() && verified == "true");
  return identity;
}

// The arguments are references and `provider` is read again after the network wait, so the caller
// must keep them alive until the coroutine finishes.
awaitable<std::expected<OAuth2Identity, std::string>> exchange_oauth2_code(
    const OAuth2Provider& provider, const std::string& code, const std::string& code_verifier,
    const std::string& redirect_url, std::chrono::system_clock::time_point now) {
  auto endpoint = parse_endpoint(provider.token_url);
  if (!endpoint) co_return std::unexpected(kUnreachable);
  // Each value is percent-encoded so that a & or = inside it cannot end its form field.
  std::string form = "grant_type=authorization_code&code=" + percent_encode(code) +
                     "&redirect_uri=" + percent_encode(redirect_url) +
                     "&client_id=" + percent_encode(provider.client_id) +
                     "&client_secret=" + percent_encode(provider.client_secret) +
                     "&code_verifier=" + percent_encode(code_verifier);
  auto answer = co_await post_form(*endpoint, std::move(form));
  if (!answer) co_return std::unexpected(kUnreachable);
  auto body = nlohmann::json::parse(answer->body(), nullptr, false);
  // The object check must come before the lookup, because operator[] with a key throws on arrays
  // and plain values. A missing `id_token` is inserted as null and then fails the text check.
  if (answer->result_int() != 200 || !body.is_object() || !body["id_token"].is_string()) {
    co_return std::unexpected("The OAuth2 provider did not accept the sign-in.");
  }
  co_return read_id_token(provider, body["id_token"].get<std::string>(), now);
}

}  // namespace orvane::backend
