#include "net/http_client.hpp"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/mman.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <limits>
#include <variant>

#include "net/http_request_target.hpp"
#include "net/splice_pipe.hpp"

namespace orvane::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kChunkSize = 256 * 1024;
// The most Beast takes from the socket in one read.
constexpr std::size_t kReadSize = 64 * 1024;
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// How much of an announced length is believed before the bytes come, with no limit set.
constexpr std::uint64_t kTrustedLength = 16 * 1024 * 1024;

using Strand = asio::strand<asio::any_io_executor>;
using PlainStream = tcp::socket;
using TlsStream = beast::ssl_stream<tcp::socket>;

HttpError failure(HttpError::Kind kind, std::string message) { return {kind, std::move(message)}; }

HttpError timeout_error() { return failure(HttpError::Kind::kTimeout, "request timed out"); }

// Makes room for `size` bytes that the socket is about to write, without first clearing them,
// and lets the system back a large body with huge pages: a body of hundreds of MiB otherwise
// spends more time taking page faults than receiving.
void grow_unfilled(std::string& text, std::size_t size) {
  // The operation is handed the room made, which may be more than asked for.
  text.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
  constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  if (size < 2 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
  // Only advice: without it the memory is the same, in small pages.
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

bool is_token_char(unsigned char c) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kSpecials.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

bool is_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c == 0x7F)) return false;
  }
  return true;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

bool is_ip_literal(std::string_view host) {
  boost::system::error_code ec;
  asio::ip::make_address(std::string(host), ec);
  return !ec;
}

// Names the certificate check's own reason, which OpenSSL's handshake error leaves out.
std::string handshake_error(TlsStream& stream, const boost::system::error_code& ec) {
  std::string text = "TLS handshake failed: " + ec.message();
  long verify = SSL_get_verify_result(stream.native_handle());
  if (verify != X509_V_OK) text += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
  return text;
}

std::expected<void, std::string> pin_tls_peer(TlsStream& stream, std::string_view host) {
  SSL* ssl = stream.native_handle();
  std::string name(without_brackets(host));
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  bool ok;
  if (is_ip_literal(name)) {
    // Server name indication carries names only; an address is checked against the IP entries.
    ok = X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1;
  } else {
    ok = SSL_set_tlsext_host_name(ssl, name.c_str()) == 1 &&
         X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) == 1;
  }
  if (!ok) return std::unexpected("cannot set the TLS peer name");
  SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  return {};
}

}  // namespace

std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds timeout) {
  auto now = Clock::now();
  auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (timeout >= room) return Clock::time_point::max();
  return now + timeout;
}

std::chrono::steady_clock::time_point deadline_after_ms(std::uint64_t timeout_ms) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
  if (timeout_ms >= kMax) return Clock::time_point::max();
  return deadline_after(std::chrono::milliseconds(static_cast<std::int64_t>(timeout_ms)));
}

// Everything a request touches after it is sent runs on the connection's strand, the deadline
// timer included, so the timer may close the socket under a pending read at any moment.
struct HttpResponse::Connection : std::enable_shared_from_this<HttpResponse::Connection> {
  Strand strand;
  std::variant<PlainStream, TlsStream> stream;
  asio::steady_timer timer{strand};
  Clock::time_point deadline;
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<std::chrono::milliseconds> idle_timeout;
  bool timed_out = false;
  beast::flat_buffer buffer;
  // Made anew for each interim (1xx) head the server sends before the real one.
  std::optional<http::response_parser<http::buffer_body>> parser;
  std::unique_ptr<char[]> chunk = std::make_unique<char[]>(kChunkSize);
  std::optional<std::uint64_t> body_limit;
  std::uint64_t received = 0;
  bool started_body = false;
  // The bytes still to come of a body that needs no parsing; as many as there can be for one that
  // ends with the connection.
  std::optional<std::uint64_t> unframed_left;
  bool ends_at_close = false;
  // Whether a piece has gone out as a chunk, whose end the next chunk's head then carries.
  bool chunk_open = false;
  std::optional<SplicePipe> pipe;

  template <class... Args>
  explicit Connection(Strand s, Args&&... args)
      : strand(std::move(s)), stream(std::forward<Args>(args)...) {}

  tcp::socket& socket() {
    return std::visit([](auto& s) -> tcp::socket& { return beast::get_lowest_layer(s); }, stream);
  }

  // One timer for the whole exchange instead of one per read keeps long bodies cheap. Re-arming
  // it moves its expiry, so a wait that had already fired for the earlier expiry does nothing.
  static void arm_timer(const std::shared_ptr<Connection>& self, Clock::time_point at) {
    self->timer.expires_at(at);
    if (at == Clock::time_point::max()) return;
    self->timer.async_wait([weak = std::weak_ptr(self)](const boost::system::error_code& ec) {
      auto connection = weak.lock();
      if (ec || !connection || Clock::now() < connection->timer.expiry()) return;
      connection->timed_out = true;
      boost::system::error_code ignored;
      connection->socket().close(ignored);
    });
  }

  // The deadline, or sooner the end of the idle time-out from now.
  void arm_wait_timer() {
    arm_timer(shared_from_this(),
              idle_timeout ? std::min(deadline, deadline_after(*idle_timeout)) : deadline);
  }

  bool expired() const { return timed_out || Clock::now() >= deadline; }

  // Asio's own texts name no URL; a time-out is named as such whatever the closed socket said.
  HttpError error(const char* step, const boost::system::error_code& ec) const {
    if (expired()) return timeout_error();
    return failure(HttpError::Kind::kTransport, std::string(step) + ": " + ec.message());
  }

  // Runs the checks that come before the first piece of the body, once.
  std::expected<void, HttpError> start_body() {
    if (started_body) return {};
    started_body = true;
    // Beast reads as much as the buffer has room for, and no less than 512 bytes: without room
    // made here a long body would come in 512-byte reads.
    buffer.reserve(kReadSize);
    auto announced = parser->content_length();
    if (body_limit && announced && *announced > *body_limit) {
      return std::unexpected(failure(HttpError::Kind::kBodyTooLarge, "body is too large"));
    }
    // A body of known length, or a plain one that ends with the connection, needs no parsing:
    // it goes from the socket straight into the reader's memory. Only a chunked body goes
    // through Beast's parser and its buffer, and one over TLS that ends with the connection,
    // whose end the TLS stream has to tell apart from a cut.
    if (!parser->chunked() && !parser->is_done()) {
      if (announced) {
        unframed_left = *announced;
      } else if (std::holds_alternative<PlainStream>(stream)) {
        unframed_left = std::numeric_limits<std::uint64_t>::max();
        ends_at_close = true;
      }
    }
    return {};
  }

  std::expected<void, HttpError> count(std::size_t got) {
    if (body_limit && got > *body_limit - received) {
      return std::unexpected(failure(HttpError::Kind::kBodyTooLarge, "body is too large"));
    }
    received += got;
    return {};
  }

  std::expected<std::optional<std::string_view>, HttpError> counted(char* data, std::size_t got) {
    if (auto counted = count(got); !counted) return std::unexpected(counted.error());
    return std::optional<std::string_view>(std::string_view(data, got));
  }

  asio::awaitable<std::expected<std::optional<std::string_view>, HttpError>> next_unframed_piece(
      std::span<char> into) {
    if (*unframed_left == 0) co_return std::optional<std::string_view>();
    if (expired()) co_return std::unexpected(timeout_error());
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), *unframed_left));
    std::size_t got = 0;
    if (buffer.size() > 0) {
      // What came with the head.
      got = asio::buffer_copy(asio::buffer(into.data(), want), buffer.data());
      buffer.consume(got);
    } else {
      if (idle_timeout) arm_wait_timer();
      auto [ec, read] = co_await std::visit(
          [&](auto& s) { return s.async_read_some(asio::buffer(into.data(), want), kTuple); },
          stream);
      if (ec == asio::error::eof && ends_at_close) {
        *unframed_left = 0;
        co_return std::optional<std::string_view>();
      }
      if (ec == asio::error::eof) ec = http::error::partial_message;
      if (ec) co_return std::unexpected(error("reading the body failed", ec));
      got = read;
    }
    *unframed_left -= got;
    co_return counted(into.data(), got);
  }

  bool spliceable() const {
    return std::holds_alternative<PlainStream>(stream) && !parser->chunked() && !parser->is_done();
  }

  // Fills the pipe from the socket with what has come, waiting for the first bytes; none at the
  // end of a body that ends with the connection.
  asio::awaitable<std::expected<std::size_t, HttpError>> splice_in() {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(pipe->capacity(), *unframed_left));
    for (;;) {
      if (expired()) co_return std::unexpected(timeout_error());
      if (!socket().is_open()) {
        co_return std::unexpected(error("reading the body failed", asio::error::operation_aborted));
      }
      const ssize_t moved = pipe->fill_from(socket().native_handle(), want);
      if (moved > 0) co_return static_cast<std::size_t>(moved);
      if (moved == 0 && ends_at_close) co_return std::size_t{0};
      if (moved == 0) {
        co_return std::unexpected(error("reading the body failed", http::error::partial_message));
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN) {
        co_return std::unexpected(
            error("reading the body failed",
                  boost::system::error_code(errno, boost::system::system_category())));
      }
      if (idle_timeout) arm_wait_timer();
      auto [ec] = co_await socket().async_wait(tcp::socket::wait_read, kTuple);
      if (ec) co_return std::unexpected(error("reading the body failed", ec));
    }
  }

  // Empties the pipe into `out`, waiting while `out` has no room.
  static asio::awaitable<std::expected<void, HttpError>> splice_out(const SplicePipe& from,
                                                                    tcp::socket& out,
                                                                    std::size_t held) {
    while (held > 0) {
      const ssize_t moved = from.drain_into(out.native_handle(), held);
      if (moved > 0) {
        held -= static_cast<std::size_t>(moved);
        continue;
      }
      if (moved < 0 && errno == EINTR) continue;
      if (moved < 0 && errno == EAGAIN) {
        auto [ec] = co_await out.async_wait(tcp::socket::wait_write, kTuple);
        if (!ec) continue;
      }
      co_return std::unexpected(failure(HttpError::Kind::kTransport, "passing the body on failed"));
    }
    co_return std::expected<void, HttpError>();
  }

  // Writes the head of a chunk of `size` bytes, with the end of the chunk before it.
  asio::awaitable<std::expected<void, HttpError>> open_chunk(tcp::socket& out, std::size_t size) {
    char head[24];
    const int length =
        std::snprintf(head, sizeof head, "%s%zx\r\n", chunk_open ? "\r\n" : "", size);
    chunk_open = true;
    auto [ec, written] = co_await asio::async_write(
        out, asio::buffer(head, static_cast<std::size_t>(length)), kTuple);
    if (ec)
      co_return std::unexpected(failure(HttpError::Kind::kTransport, "passing the body on failed"));
    co_return std::expected<void, HttpError>();
  }

  asio::awaitable<std::expected<std::optional<std::size_t>, HttpError>> splice_piece(
      tcp::socket& out, bool as_chunks) {
    if (auto started = start_body(); !started) co_return std::unexpected(started.error());
    if (!unframed_left || !std::holds_alternative<PlainStream>(stream)) {
      co_return std::unexpected(
          failure(HttpError::Kind::kRequest, "the body cannot be passed on by the kernel"));
    }
    if (*unframed_left == 0) co_return std::optional<std::size_t>();
    if (buffer.size() > 0) {
      // What came with the head is in memory already.
      const auto held =
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), *unframed_left));
      if (as_chunks) {
        if (auto opened = co_await open_chunk(out, held); !opened) {
          co_return std::unexpected(std::move(opened.error()));
        }
      }
      auto [ec, written] =
          co_await asio::async_write(out, asio::buffer(buffer.data().data(), held), kTuple);
      if (ec) {
        co_return std::unexpected(
            failure(HttpError::Kind::kTransport, "passing the body on failed"));
      }
      buffer.consume(held);
      *unframed_left -= held;
      if (auto counted = count(held); !counted) co_return std::unexpected(counted.error());
      co_return held;
    }
    if (!pipe) {
      auto opened = SplicePipe::open();
      if (!opened) co_return std::unexpected(failure(HttpError::Kind::kTransport, opened.error()));
      pipe = std::move(*opened);
      boost::system::error_code ignored;
      socket().native_non_blocking(true, ignored);
      out.native_non_blocking(true, ignored);
    }
    auto moved = co_await splice_in();
    if (!moved) co_return std::unexpected(std::move(moved.error()));
    if (*moved == 0) {
      *unframed_left = 0;
      co_return std::optional<std::size_t>();
    }
    if (auto counted = count(*moved); !counted) co_return std::unexpected(counted.error());
    *unframed_left -= *moved;
    if (as_chunks) {
      if (auto opened = co_await open_chunk(out, *moved); !opened) {
        co_return std::unexpected(std::move(opened.error()));
      }
    }
    if (auto sent = co_await splice_out(*pipe, out, *moved); !sent) {
      co_return std::unexpected(std::move(sent.error()));
    }
    co_return *moved;
  }

  asio::awaitable<std::expected<std::optional<std::string_view>, HttpError>> next_piece(
      std::span<char> into) {
    if (auto started = start_body(); !started) co_return std::unexpected(started.error());
    if (unframed_left) co_return co_await next_unframed_piece(into);
    while (!parser->is_done()) {
      if (expired()) co_return std::unexpected(timeout_error());
      if (idle_timeout) arm_wait_timer();
      auto& body = parser->get().body();
      body.data = into.data();
      body.size = into.size();
      body.more = true;
      // What has come, and more only while more is already waiting: a slow stream hands on
      // each piece at once, a fast one fills the chunk instead of paying a hand-over per read.
      boost::system::error_code waiting;
      do {
        auto [ec, ignored] = co_await std::visit(
            [&](auto& s) { return http::async_read_some(s, buffer, *parser, kTuple); }, stream);
        if (ec && ec != http::error::need_buffer) {
          co_return std::unexpected(error("reading the body failed", ec));
        }
      } while (!parser->is_done() && parser->get().body().size >= kReadSize &&
               socket().available(waiting) > 0 && !waiting);
      std::size_t got = into.size() - parser->get().body().size;
      if (got == 0) continue;
      co_return counted(into.data(), got);
    }
    co_return std::optional<std::string_view>();
  }

  asio::awaitable<std::expected<std::string, HttpError>> whole_body() {
    if (auto started = start_body(); !started) co_return std::unexpected(started.error());
    std::string body;
    if (unframed_left && !ends_at_close) {
      // Read in place. A length the limit admits is taken at its word, one allocation; without
      // a limit the text grows as the bytes come, so a false length cannot claim memory early.
      const std::uint64_t announced = *unframed_left;
      const std::uint64_t first = body_limit ? announced : std::min(announced, kTrustedLength);
      std::size_t filled = 0;
      grow_unfilled(body, static_cast<std::size_t>(first));
      for (;;) {
        if (filled == body.size() && filled < announced) {
          grow_unfilled(body,
                        static_cast<std::size_t>(std::min<std::uint64_t>(announced, filled * 2)));
        }
        auto piece = co_await next_piece({body.data() + filled, body.size() - filled});
        if (!piece) co_return std::unexpected(std::move(piece.error()));
        if (!*piece) co_return body;
        filled += (*piece)->size();
      }
    }
    for (;;) {
      auto piece = co_await next_piece({chunk.get(), kChunkSize});
      if (!piece) co_return std::unexpected(std::move(piece.error()));
      if (!*piece) co_return body;
      body.append(**piece);
    }
  }
};

namespace {

// Awaits `work` on the connection's strand: at once when the caller is already on it, which
// spares a hand-over between threads for every piece of a relayed body.
template <class T>
asio::awaitable<T> on_strand(const Strand& strand, asio::awaitable<T> work) {
  if (strand.running_in_this_thread()) co_return co_await std::move(work);
  co_return co_await asio::co_spawn(strand, std::move(work), asio::use_awaitable);
}

}  // namespace

HttpResponse::HttpResponse(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

unsigned HttpResponse::status() const { return connection_->parser->get().result_int(); }

std::string_view HttpResponse::reason() const { return connection_->parser->get().reason(); }

const boost::beast::http::fields& HttpResponse::headers() const {
  return connection_->parser->get().base();
}

std::optional<std::uint64_t> HttpResponse::content_length() const {
  auto length = connection_->parser->content_length();
  if (!length) return std::nullopt;
  return *length;
}

asio::awaitable<std::expected<std::optional<std::string_view>, HttpError>>
HttpResponse::read_some() {
  co_return co_await read_into({connection_->chunk.get(), kChunkSize});
}

asio::awaitable<std::expected<std::optional<std::string_view>, HttpError>> HttpResponse::read_into(
    std::span<char> into) {
  co_return co_await on_strand(connection_->strand, connection_->next_piece(into));
}

bool HttpResponse::spliceable() const { return connection_->spliceable(); }

asio::awaitable<std::expected<std::optional<std::size_t>, HttpError>> HttpResponse::splice_some(
    asio::ip::tcp::socket& out, bool as_chunks) {
  co_return co_await on_strand(connection_->strand, connection_->splice_piece(out, as_chunks));
}

void HttpResponse::cancel() {
  asio::post(connection_->strand, [connection = connection_] {
    boost::system::error_code ignored;
    connection->socket().close(ignored);
  });
}

asio::awaitable<std::expected<std::string, HttpError>> HttpResponse::read_all() {
  co_return co_await on_strand(connection_->strand, connection_->whole_body());
}

std::expected<HttpClient, std::string> HttpClient::build(HttpClientOptions options) {
  if (!options.tls) {
    auto context = process_tls_client_context();
    if (!context) return std::unexpected(context.error());
    options.tls = std::move(*context);
  }
  return HttpClient(std::move(options));
}

namespace {

using ConnectionPtr = std::shared_ptr<HttpResponse::Connection>;

// Runs on the connection's strand. Answers a pointer rather than the response itself, because a
// task's result must have an empty state.
asio::awaitable<std::expected<ConnectionPtr, HttpError>> exchange_head(
    ConnectionPtr connection, std::vector<tcp::endpoint> addresses, std::string host,
    http::request<http::string_body> message) {
  auto& c = *connection;
  if (c.connect_timeout) {
    HttpResponse::Connection::arm_timer(connection,
                                        std::min(c.deadline, deadline_after(*c.connect_timeout)));
  } else {
    HttpResponse::Connection::arm_timer(connection, c.deadline);
  }
  if (c.expired()) co_return std::unexpected(timeout_error());

  auto [connect_ec, endpoint] = co_await asio::async_connect(c.socket(), addresses, kTuple);
  if (connect_ec) co_return std::unexpected(c.error("connection failed", connect_ec));

  if (auto* tls = std::get_if<TlsStream>(&c.stream)) {
    if (auto pinned = pin_tls_peer(*tls, host); !pinned) {
      co_return std::unexpected(failure(HttpError::Kind::kTransport, pinned.error()));
    }
    auto [ec] = co_await tls->async_handshake(asio::ssl::stream_base::client, kTuple);
    if (ec && c.expired()) co_return std::unexpected(timeout_error());
    if (ec)
      co_return std::unexpected(failure(HttpError::Kind::kTransport, handshake_error(*tls, ec)));
  }
  if (c.connect_timeout || c.idle_timeout) c.arm_wait_timer();

  auto [write_ec, written] =
      co_await std::visit([&](auto& s) { return http::async_write(s, message, kTuple); }, c.stream);
  if (write_ec) co_return std::unexpected(c.error("sending the request failed", write_ec));

  for (;;) {
    auto& parser = c.parser.emplace();
    parser.header_limit(kHeaderLimit);
    // The caller's limit is applied while reading, so that its own checks can come first.
    parser.body_limit(boost::none);
    if (message.method() == http::verb::head) parser.skip(true);
    auto [read_ec, read] = co_await std::visit(
        [&](auto& s) { return http::async_read_header(s, c.buffer, parser, kTuple); }, c.stream);
    if (read_ec) co_return std::unexpected(c.error("reading the response head failed", read_ec));
    const unsigned status = parser.get().result_int();
    // Interim answers (100 Continue, 103 Early Hints) come before the answer and carry no body.
    if (status / 100 != 1 || status == 101) break;
  }
  co_return connection;
}

}  // namespace

asio::awaitable<std::expected<HttpResponse, HttpError>> HttpClient::send(
    const CheckedTarget& target, HttpRequest request) const {
  auto parts = http_request_target(request.url);
  if (!parts) co_return std::unexpected(failure(HttpError::Kind::kRequest, parts.error()));
  if (lower_ascii(without_brackets(parts->host)) != lower_ascii(without_brackets(target.host))) {
    co_return std::unexpected(
        failure(HttpError::Kind::kRequest, "the request's host is not the checked host"));
  }
  if (target.addresses.empty()) {
    co_return std::unexpected(failure(HttpError::Kind::kRequest, "no address to connect to"));
  }

  http::request<http::string_body> message(request.method, parts->target, 11);
  message.set(http::field::host, parts->host_header);
  // A client built without a user agent sends none rather than an empty header.
  if (!options_.user_agent.empty()) message.set(http::field::user_agent, options_.user_agent);
  for (const auto& [name, value] : request.headers) {
    if (!is_header_name(name) || !is_header_value(value)) {
      co_return std::unexpected(failure(HttpError::Kind::kRequest, "a request header is invalid"));
    }
    message.insert(name, value);
  }
  if (request.body) message.body() = std::move(*request.body);
  message.prepare_payload();

  auto executor = co_await asio::this_coro::executor;
  // A caller on a strand keeps the connection on it: its reads then need no hand-over.
  const Strand* caller_strand = executor.target<Strand>();
  Strand strand = caller_strand ? *caller_strand : asio::make_strand(executor);
  // Built step by step: g++ 12 mishandles temporaries of a conditional inside a coroutine.
  std::shared_ptr<HttpResponse::Connection> connection;
  if (parts->https) {
    connection = std::make_shared<HttpResponse::Connection>(strand, std::in_place_type<TlsStream>,
                                                            strand, *options_.tls);
  } else {
    connection =
        std::make_shared<HttpResponse::Connection>(strand, std::in_place_type<PlainStream>, strand);
  }
  connection->deadline = request.deadline;
  connection->connect_timeout = request.connect_timeout;
  connection->idle_timeout = request.idle_timeout;
  connection->body_limit = request.body_limit;
  auto head = co_await on_strand(strand, exchange_head(std::move(connection), target.addresses,
                                                       parts->host, std::move(message)));
  if (!head) co_return std::unexpected(std::move(head.error()));
  co_return HttpResponse(std::move(*head));
}

}  // namespace orvane::net
