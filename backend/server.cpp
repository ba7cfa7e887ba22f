/*
 * Runs the HTTP backend. Server::create prepares the data folder, secret, database and socket, the
 * constructor fills the route table, and run() drives it all on one io_context. accept_loop starts
 * a session coroutine per connection; session reads requests one after another, hands event
 * streams over and passes the rest to handle, which checks the origin, finds the route and calls
 * its handler. The coroutines hold references to the backend and the router, so both must stay in
 * place while run() works.
 */
#include "server.hpp"

#include <sodium.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <iostream>

#include "auth_pages.hpp"
#include "auth_routes.hpp"
#include "cors.hpp"
#include "device_routes.hpp"
#include "migrations.hpp"
#include "native_oauth_callback.hpp"
#include "oauth2_routes.hpp"
#include "password_hash.hpp"
#include "query_string.hpp"
#include "realtime_channel.hpp"
#include "record_routes.hpp"
#include "server_secret.hpp"
#include "watch_history_routes.hpp"

namespace orvane::backend {
namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::awaitable;
using asio::ip::tcp;

namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(30);
constexpr std::size_t kHeaderLimit = 16 * 1024;

// Cuts at the first slash after "://", which drops the path; `scheme + 3` steps over the
// separator's own slashes. Without a path, find gives npos and the whole text is kept.
std::string origin_of(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, url.find('/', scheme + 3)));
}

awaitable<Response> handle(Backend& backend, const Router& router, const Request& request,
                           std::string client_address) {
  std::string_view target(request.target().data(), request.target().size());
  // Without a question mark this is npos, and substr then takes the whole target as the path.
  auto question = target.find('?');
  RequestContext ctx{.request = request,
                     .client_address = std::move(client_address),
                     .path = std::string(target.substr(0, question))};

  // The result has three uses: kRefused ends the request before any handler runs, kAllowed adds
  // CORS headers to the answer, and kNone lets the request through without them.
  OriginCheck origin = check_origin(request, backend.config.allowed_origins);
  // The confirmation pages post their forms from the backend's own origin.
  if (origin == OriginCheck::kRefused &&
      request[http::field::origin] == origin_of(backend.config.public_url)) {
    origin = OriginCheck::kNone;
  }
  // The provider's sign-in redirects are navigations of the user's browser, from the provider's
  // pages (a form post carries their origin); nothing there is answered for a page to read.
  if (origin == OriginCheck::kRefused &&
      (ctx.path == "/api/oauth2-redirect" || ctx.path == "/api/native-oauth-callback")) {
    origin = OriginCheck::kNone;
  }
  if (origin == OriginCheck::kRefused) co_return error_response(ctx, forbidden());
  // OPTIONS requests are answered here and never reach the route table.
  if (request.method() == http::verb::options) {
    if (origin == OriginCheck::kAllowed) co_return preflight_response(request);
    co_return empty_response(ctx);
  }

  Response response;
  auto query = parse_query(question == std::string_view::npos ? "" : target.substr(question + 1));
  PathParams params;
  const Handler* handler = nullptr;
  if (!query) {
    response = error_response(ctx, {400, "Invalid query string."});
  } else if (handler = router.match(request.method(), ctx.path, params); !handler) {
    response = error_response(ctx, not_found());
  } else {
    // The query is moved in first, so authenticate and the handler both see it. No result of
    // authenticate is looked at here, so a handler that needs a signed-in user must check the
    // context itself.
    ctx.query = std::move(*query);
    authenticate(backend, ctx);
    response = co_await (*handler)(backend, ctx, params);
  }
  // Error answers for a bad query or an unknown route get the headers too, so a page from an
  // allowed origin can read them.
  if (origin == OriginCheck::kAllowed) add_cors_headers(request, response);
  co_return response;
}

awaitable<void> session(beast::tcp_stream stream, Backend& backend, const Router& router) {
  // Lives outside the loop because a read may take in bytes of the next request; they must be kept
  // for the next round.
  beast::flat_buffer buffer;
  std::string address;
  {
    // If the peer's address cannot be read, it stays empty and the session goes on.
    boost::system::error_code ec;
    auto endpoint = stream.socket().remote_endpoint(ec);
    if (!ec) address = endpoint.address().to_string();
  }
  for (;;) {
    // A parser serves one message only, so each request gets a new one with its limits set again.
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(backend.config.body_limit);
    // Each round starts a new 30 seconds, so a kept-alive connection that sends nothing is dropped
    // by a failed read.
    stream.expires_after(kIdleTimeout);
    // as_tuple hands errors back as values instead of throwing. A client that closes between two
    // requests also ends up in the error branch.
    auto [ec, bytes] =
        co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    if (ec) {
      // An oversized body gets a clear answer before the connection closes.
      if (ec == http::error::body_limit || ec == http::error::header_limit) {
        Response res{ec == http::error::body_limit ? http::status::payload_too_large
                                                   : http::status::request_header_fields_too_large,
                     11};
        res.set(http::field::content_type, "application/json");
        res.body() = nlohmann::json{{"status", res.result_int()},
                                    {"message", "The request is too large."},
                                    {"data", nlohmann::json::object()}}
                         .dump();
        // The rest of the refused request may still be unread, so the connection cannot carry
        // another one.
        res.keep_alive(false);
        res.prepare_payload();
        co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
      }
      break;
    }
    const Request& request = parser.get();
    // An event stream keeps the connection for itself until it ends.
    if (is_realtime_stream(request)) {
      co_await serve_realtime_stream(stream, backend, request);
      break;
    }
    Response response;
    try {
      response = co_await handle(backend, router, request, address);
    } catch (const std::exception& e) {
      std::cerr << "orvane-backend: request failed: " << e.what() << "\n";
      // The context made in handle is gone after the exception, so the error answer is built from
      // a new one holding just the request.
      RequestContext ctx{.request = request};
      response = error_response(ctx, {500, "Something went wrong while processing your request."});
    }
    // Taken from the response, so a handler can end the connection by turning keep-alive off.
    bool keep_alive = response.keep_alive();
    auto [write_ec, written] =
        co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
    if (write_ec || !keep_alive) break;
  }
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

awaitable<void> accept_loop(tcp::acceptor& acceptor, Backend& backend, const Router& router) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec) {
      // The accept is aborted when the acceptor is closed or cancelled, which ends the loop; other
      // errors just lead to the next accept.
      if (ec == asio::error::operation_aborted) co_return;
      continue;
    }
    // The session owns its socket and is not awaited, so the next connection can be accepted at
    // once.
    asio::co_spawn(acceptor.get_executor(),
                   session(beast::tcp_stream(std::move(socket)), backend, router), asio::detached);
  }
}

}  // namespace

std::filesystem::path database_path(const std::filesystem::path& data_dir) {
  return data_dir / "orvane-backend.sqlite";
}

std::expected<std::unique_ptr<Server>, std::string> Server::create(BackendConfig config) {
  // Must come before the hashing and the random secret below. A repeated call gives 1, so only a
  // negative result is a failure.
  if (sodium_init() < 0) return std::unexpected("libsodium failed to start");
  // Made now, so the first sign-in with an unknown address costs no more than any other.
  if (decoy_password_hash().empty()) return std::unexpected("password hashing failed to start");
  // The folder holds password hashes, source credentials and the signing secret: owner only.
  std::error_code fs_error;
  // Permissions are set only on a folder made here; an existing one keeps its own.
  if (!std::filesystem::exists(config.data_dir)) {
    std::filesystem::create_directories(config.data_dir, fs_error);
    if (!fs_error) {
      std::filesystem::permissions(config.data_dir, std::filesystem::perms::owner_all, fs_error);
    }
  }
  if (fs_error) {
    return std::unexpected("cannot create " + config.data_dir.string() + ": " + fs_error.message());
  }
  auto secret = load_or_create_secret(config.data_dir);
  if (!secret) return std::unexpected(secret.error());
  auto db = Database::open(database_path(config.data_dir));
  if (!db) return std::unexpected(db.error());
  if (auto migrated = migrate(**db); !migrated) {
    return std::unexpected("cannot prepare the database: " + migrated.error());
  }

  auto io = std::make_unique<asio::io_context>(1);
  boost::system::error_code ec;
  auto address = asio::ip::make_address(config.listen_address, ec);
  if (ec) return std::unexpected("invalid listen address " + config.listen_address);
  tcp::acceptor acceptor(*io);
  tcp::endpoint endpoint(address, config.port);
  if (acceptor.open(endpoint.protocol(), ec); !ec) {
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    acceptor.bind(endpoint, ec);
  }
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return std::unexpected("cannot listen on " + config.listen_address + ":" +
                           std::to_string(config.port) + ": " + ec.message());
  }
  // Asks the socket, since a configured port of 0 lets the system pick a free one.
  std::uint16_t port = acceptor.local_endpoint().port();
  // An IPv6 host needs brackets, or its colons would run into the one before the port.
  if (config.public_url.empty()) {
    std::string host = address.is_v6() ? "[" + config.listen_address + "]" : config.listen_address;
    config.public_url = "http://" + host + ":" + std::to_string(port);
  }
  // Providers already in the config win; the data folder is read only when there are none.
  if (config.oauth2_providers.empty()) {
    auto providers = load_oauth2_providers(config.data_dir);
    if (!providers) return std::unexpected(providers.error());
    config.oauth2_providers = std::move(*providers);
  }
  // `config` is moved from here on, so later steps go through backend->config.
  auto backend = std::make_unique<Backend>(std::move(config), std::move(*db), std::move(*secret));
  if (!backend->config.mail_sender) {
    backend->config.mail_sender =
        std::make_shared<SpoolMailSender>(backend->config.data_dir / "mail-spool");
  }
  backend->mail = backend->config.mail_sender;
  return std::make_unique<Server>(std::move(backend), std::move(acceptor), std::move(io));
}

// The acceptor works on the io_context, so io_ is declared first and therefore destroyed last.
Server::Server(std::unique_ptr<Backend> backend, tcp::acceptor acceptor,
               std::unique_ptr<asio::io_context> io)
    : io_(std::move(io)), backend_(std::move(backend)), acceptor_(std::move(acceptor)) {
  port_ = acceptor_.local_endpoint().port();
  add_auth_routes(router_);
  add_record_routes(router_);
  add_auth_pages(router_);
  add_device_routes(router_);
  add_watch_history_routes(router_);
  add_native_oauth_callback_route(router_);
  add_oauth2_routes(router_);
  add_realtime_routes(router_);
}

// The loop is stopped first, then the hashing pool is waited for, so its threads have finished
// before the members go away.
Server::~Server() {
  stop();
  backend_->hash_pool.join();
}

void Server::run() {
  asio::co_spawn(*io_, accept_loop(acceptor_, *backend_, router_), asio::detached);
  io_->run();
}

// The io_context stays stopped: a run() that follows stop() returns at once.
void Server::stop() { io_->stop(); }

void Server::stop_on_termination_signals() {
  signals_ = std::make_unique<asio::signal_set>(*io_, SIGINT, SIGTERM);
  // Destroying the signal set completes the wait with an error, which must not count as a signal.
  signals_->async_wait([this](const boost::system::error_code& ec, int) {
    if (!ec) stop();
  });
}

}  // namespace orvane::backend
