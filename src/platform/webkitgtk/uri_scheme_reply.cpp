/*
 * Answers WebKit's custom-scheme requests, either from bytes at hand or from a SchemeReply made on
 * a worker thread. For the second way, finish_off_main wraps the request and a maker function in
 * one job: make_reply fills in the reply on the worker, and finish_made_reply then picks the
 * not-found, stream or bytes ending. IPC replies keep the request in a State until succeed, fail
 * or the destructor answers it through run_on_main. The worker touches only the maker and the
 * reply; calls on the request itself belong to the main thread.
 */
#include "platform/webkitgtk/uri_scheme_reply.hpp"

#include <gio/gio.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "platform/webkitgtk/gobject_ptr.hpp"
#include "platform/webkitgtk/main_thread.hpp"

namespace orvane::platform::webkitgtk {
namespace {

// A status missing from this table keeps its number and only gets the general phrase: 404 goes out
// as "404 Error".
const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    default:
      return "Error";
  }
}

// The stream stays the caller's: the response takes its own reference, so callers may drop theirs
// once this returns.
void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
            const std::string& mime_type, const Headers& headers) {
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, length));
  webkit_uri_scheme_response_set_status(response.get(), status, reason_phrase(status));
  webkit_uri_scheme_response_set_content_type(response.get(), mime_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appending keeps repeated names: a header listed twice is sent twice.
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  // The response takes over the headers.
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

GInputStream* stream_of(std::string bytes) {
  // The GBytes owns the text and frees it with the stream.
  auto owned = std::make_unique<std::string>(std::move(bytes));
  // The string lives on the heap because GBytes keeps a bare pointer to its characters. A short
  // string stores them inside the object itself, so the object must not move or die before the
  // free function runs.
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); }, owned.get());
  // From here the free function is the only owner; keeping the unique_ptr as well would free the
  // string twice.
  owned.release();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  // The stream holds its own reference, so the data lives as long as the stream does.
  g_bytes_unref(data);
  return stream;
}

}  // namespace

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void finish_with_bytes(WebKitURISchemeRequest* request, int status, const std::string& mime_type,
                       std::string bytes, const Headers& headers) {
  // Taken before the move below, which leaves the size of bytes unspecified.
  const auto length = static_cast<gint64>(bytes.size());
  GObjectPtr<GInputStream> stream(stream_of(std::move(bytes)));
  finish(request, stream.get(), length, status, mime_type, headers);
}

SchemeReply file_reply(const std::filesystem::path& file, std::uint64_t size,
                       const std::string& mime_type, Headers headers) {
  GObjectPtr<GFile> gfile(g_file_new_for_path(file.c_str()));
  GObjectPtr<GFileInputStream> stream(g_file_read(gfile.get(), nullptr, nullptr));
  // The empty reply has status 0, which finish_made_reply turns into "not found".
  if (!stream) return {};
  headers.emplace_back("Accept-Ranges", "bytes");
  headers.emplace_back("Content-Length", std::to_string(size));
  return SchemeReply{.status = 200,
                     .mime_type = mime_type,
                     .headers = std::move(headers),
                     .bytes = {},
                     .stream = GObjectPtr<GInputStream>(G_INPUT_STREAM(stream.release())),
                     .stream_length = size};
}

// Both ends of the range are inclusive, and the caller must ensure first <= last < size. With
// first 0, last 499 and size 1000 it reads 500 bytes and sends "bytes 0-499/1000".
SchemeReply file_range_reply(const std::filesystem::path& file, std::uint64_t size,
                             ByteRange range, const std::string& mime_type, Headers headers) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(range.last - range.first + 1, '\0');
  in.seekg(static_cast<std::streamoff>(range.first));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check covers a failed open, seek or read. A file that ends before range.last also lands
  // here, so a short slice is never sent as 206.
  if (!in) return {};
  headers.emplace_back("Accept-Ranges", "bytes");
  headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" +
                                            std::to_string(size));
  headers.emplace_back("Content-Length", std::to_string(bytes.size()));
  return SchemeReply{.status = 206,
                     .mime_type = mime_type,
                     .headers = std::move(headers),
                     .bytes = std::move(bytes)};
}

namespace {

struct OffMainReply {
  GObjectPtr<WebKitURISchemeRequest> request;  // referenced and released on the main thread
  std::function<SchemeReply()> make;
  SchemeReply reply;
};

// The task result is a bare TRUE; the reply itself travels in the job, which the main thread reads
// only after the task has returned.
void make_reply(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<OffMainReply*>(data);
  job->reply = job->make();
  g_task_return_boolean(task, TRUE);
}

void finish_made_reply(GObject*, GAsyncResult*, gpointer data) {
  // Takes the job back from the task, so the request reference is released here, on the main
  // thread.
  const std::unique_ptr<OffMainReply> job(static_cast<OffMainReply*>(data));
  WebKitURISchemeRequest* request = job->request.get();
  SchemeReply& reply = job->reply;
  if (reply.status == 0) {
    finish_not_found(request);
  } else if (reply.stream) {
    finish(request, reply.stream.get(), static_cast<gint64>(reply.stream_length), reply.status,
           reply.mime_type, reply.headers);
  } else {
    finish_with_bytes(request, reply.status, reply.mime_type, std::move(reply.bytes),
                      reply.headers);
  }
}

}  // namespace

// The maker runs after this function has returned, so it must own what it captures or refer to
// things that outlast the job.
void finish_off_main(WebKitURISchemeRequest* request, std::function<SchemeReply()> make) {
  auto* job = new OffMainReply{ref_object(request), std::move(make), {}};
  // The answer comes back to the context this runs in: the main one.
  GTask* task = g_task_new(nullptr, nullptr, finish_made_reply, job);
  // No destroy function: the same job is also the callback data, and finish_made_reply frees it.
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, make_reply);
  g_object_unref(task);
}

}  // namespace orvane::platform::webkitgtk

namespace orvane::platform {

struct IpcReply::State {
  webkitgtk::GObjectPtr<WebKitURISchemeRequest> request;
  webkitgtk::Headers headers;
  std::atomic<bool> answered{false};
};

IpcReply::IpcReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
IpcReply::IpcReply(IpcReply&&) noexcept = default;
// A reply about to be overwritten is failed first, so that its request is not left without an
// answer.
IpcReply& IpcReply::operator=(IpcReply&& other) noexcept {
  if (this != &other) {
    if (state_) answer(false, "\"IPC call was dropped without an answer\"");
    state_ = std::move(other.state_);
  }
  return *this;
}
// After a move or an answer state_ is null, and nothing more is sent.
IpcReply::~IpcReply() {
  if (state_) answer(false, "\"IPC call was dropped without an answer\"");
}

void IpcReply::succeed(std::string json) { answer(true, std::move(json)); }
void IpcReply::fail(std::string json) { answer(false, std::move(json)); }

// The first call moves state_ into the task, so a later succeed or fail on this object returns at
// the null test.
void IpcReply::answer(bool ok, std::string json) {
  if (!state_ || state_->answered.exchange(true)) return;
  // WebKit takes responses on the main thread only.
  webkitgtk::run_on_main([state = std::move(state_), ok, json = std::move(json)]() mutable {
    webkitgtk::finish_with_bytes(state->request.get(), ok ? 200 : 400, "application/json",
                                 std::move(json), state->headers);
  });
}

}  // namespace orvane::platform

namespace orvane::platform::webkitgtk {

IpcReply make_ipc_reply(WebKitURISchemeRequest* request, Headers headers) {
  auto state = std::make_shared<IpcReply::State>();
  // The extra reference keeps the request alive when the answer comes after the scheme handler has
  // returned.
  state->request = ref_object(request);
  state->headers = std::move(headers);
  return IpcReply(std::move(state));
}

}  // namespace orvane::platform::webkitgtk
