/*
 * Matches download paths and answers them from files on disk. The matcher splits a target into
 * token and name; serve_shared_file looks the token up among the shared files, checks the path
 * again, opens the file and works out the byte range. Refusals and HEAD requests are answered with
 * headers alone, while a GET sends its header first and then the body piece by piece. The boolean
 * result tells the caller whether the connection can be kept.
 */
#include "stream_proxy/shared_file_route.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <map>
#include <vector>

#include "common/file_descriptor.hpp"
#include "common/run_blocking.hpp"
#include "platform/asset_scope.hpp"
#include "stream_proxy/shared_files.hpp"

namespace orvane::stream_proxy {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
// Makes each write return its error code as a value, so a client that disconnects is handled by a
// branch and not by an exception.
constexpr auto kTuple = boost::asio::as_tuple(boost::asio::use_awaitable);
constexpr std::size_t kPieceSize = 256 * 1024;

// The extension is lowercased first, so "Clip.MP4" finds ".mp4". The returned view points at a
// string literal and stays valid.
std::string_view media_type(const std::filesystem::path& file) {
  static const std::map<std::string, std::string_view, std::less<>> kTypes = {
      {".mp4", "video/mp4"},        {".m4v", "video/mp4"},       {".webm", "video/webm"},
      {".mkv", "video/x-matroska"}, {".mov", "video/quicktime"}, {".avi", "video/x-msvideo"},
      {".ts", "video/mp2t"},        {".mp3", "audio/mpeg"},      {".m4a", "audio/mp4"},
  };
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found = kTypes.find(extension);
  return found == kTypes.end() ? std::string_view("application/octet-stream") : found->second;
}

boost::asio::awaitable<bool> write_head_only(beast::tcp_stream& stream,
                                             http::response<http::empty_body>& response) {
  auto [ec, written] = co_await http::async_write(stream, response, kTuple);
  co_return !ec && response.keep_alive();
}

}  // namespace

// "/download/t1/a.mp4?x=1" gives token "t1" and name "a.mp4". Nothing is percent-decoded, so the
// name is later compared exactly as it stands in the target.
std::optional<SharedFileRoute> match_shared_file_route(std::string_view target) {
  constexpr std::string_view kPrefix = "/download/";
  std::string_view path = target.substr(0, target.find('?'));
  if (!path.starts_with(kPrefix)) return std::nullopt;
  path.remove_prefix(kPrefix.size());
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view token = path.substr(0, slash);
  const std::string_view name = path.substr(slash + 1);
  if (token.empty() || name.empty() || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  return SharedFileRoute{std::string(token), std::string(name)};
}

boost::asio::awaitable<bool> serve_shared_file(shell::App& app, beast::tcp_stream& stream,
                                               const http::request<http::string_body>& request,
                                               const SharedFileRoute& route) {
  // Starts as an empty 404, and every early exit sends this same object after changing only what
  // differs. The references passed in must outlive the coroutine, which uses them across its
  // awaits.
  http::response<http::empty_body> head(http::status::not_found, request.version());
  head.keep_alive(request.keep_alive());
  head.content_length(0);
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    head.result(http::status::method_not_allowed);
    head.set(http::field::allow, "GET, HEAD");
    co_return co_await write_head_only(stream, head);
  }
  const auto shared = shared_files(app).find(route.token);
  // Checked again at every request: the file may have been deleted or replaced since it was
  // shared, and a link must not lead out of the folder.
  std::optional<std::filesystem::path> file;
  // The name must match as well as the token; a mismatch leaves no file and ends in the 404 below.
  if (shared && shared->name == route.name) {
    if (auto inside = platform::canonical_file_in_folder(shared->path, shared->folder)) {
      file = std::move(*inside);
    }
  }
  // An unknown token, a rejected path and a failed open all arrive here as -1 and share one
  // answer. Size and data both come from this descriptor, so replacing the path during the
  // transfer does not mix two files.
  const common::FileDescriptor fd(file ? ::open(file->c_str(), O_RDONLY | O_CLOEXEC) : -1);
  struct stat status {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
    co_return co_await write_head_only(stream, head);
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);

  head.set(http::field::accept_ranges, "bytes");
  head.set(http::field::cache_control, "no-store");
  // There are three outcomes: no outer value means 416, an empty inner value means the whole file
  // with 200, and a filled one means 206.
  const auto range = platform::parse_byte_range(request[http::field::range], size);
  if (!range) {
    head.result(http::status::range_not_satisfiable);
    head.set(http::field::content_range, "bytes */" + std::to_string(size));
    co_return co_await write_head_only(stream, head);
  }
  std::uint64_t first = 0;
  std::uint64_t length = size;
  head.result(http::status::ok);
  if (*range) {
    first = (*range)->first;
    // Both ends are inclusive: first 0 and last 99 of a 1000-byte file give length 100 and "bytes
    // 0-99/1000".
    length = (*range)->last - first + 1;
    head.result(http::status::partial_content);
    head.set(http::field::content_range, "bytes " + std::to_string(first) + "-" +
                                             std::to_string((*range)->last) + "/" +
                                             std::to_string(size));
  }
  head.set(http::field::content_type, media_type(*file));
  head.content_length(length);
  // A HEAD announces the same length and type as the GET would, but sends no body.
  if (request.method() == http::verb::head) co_return co_await write_head_only(stream, head);

  http::response<http::buffer_body> response(head.result(), head.version());
  for (const auto& field : head) response.insert(field.name(), field.name_string(), field.value());
  response.keep_alive(request.keep_alive());
  response.body().data = nullptr;
  // No data yet but more to come: the serializer can write the header now and take the body in
  // pieces later.
  response.body().more = true;
  http::response_serializer<http::buffer_body> serializer(response);
  auto [head_ec, head_written] = co_await http::async_write_header(stream, serializer, kTuple);
  if (head_ec) co_return false;

  std::vector<char> piece(kPieceSize);
  std::uint64_t at = first;
  const std::uint64_t end = first + length;
  while (at < end) {
    // A range of 600000 bytes is read as 262144, 262144 and 75712. An empty file skips the loop,
    // its header being the whole answer.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, end - at));
    // Only plain values captured: g++ 12 may destroy the captures of a lambda in a coroutine's
    // co_await twice.
    const ssize_t got = co_await common::run_blocking(
        app.runtime().blocking_executor(),
        [descriptor = fd.get(), data = piece.data(), wanted, at] {
          ssize_t n;
          do {
            // pread takes its own offset and leaves the descriptor's position alone; a read
            // interrupted by a signal is retried.
            n = ::pread(descriptor, data, wanted, static_cast<off_t>(at));
          } while (n < 0 && errno == EINTR);
          return n;
        });
    // A file cut short under the reader: the announced length can no longer be kept.
    if (got <= 0) co_return false;
    // Advances by what was actually read, so a short read just makes the next pass ask for the
    // rest.
    at += static_cast<std::uint64_t>(got);
    response.body().data = piece.data();
    response.body().size = static_cast<std::size_t>(got);
    response.body().more = at < end;
    auto [ec, written] = co_await http::async_write(stream, serializer, kTuple);
    // need_buffer is the normal result after every piece but the last: the serializer has used up
    // this one and waits for the next. Any other error ends the connection.
    if (ec && ec != http::error::need_buffer) co_return false;
  }
  co_return request.keep_alive();
}

}  // namespace orvane::stream_proxy
