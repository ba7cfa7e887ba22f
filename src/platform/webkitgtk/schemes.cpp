/*
 * Answers the requests that web views make on the program's own URL schemes: "orvane" for pages,
 * "ipc" for calls into the program and "asset" for files in the downloads folder. register_schemes
 * ties each scheme to its callback and gives them all the same SchemeContext by address, so that
 * context must outlive the requests. Page and IPC requests are handled within the callback, while
 * asset requests hand their disk work to finish_off_main.
 */
#include "platform/webkitgtk/schemes.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/asset_scope.hpp"
#include "platform/web_host_gtk.hpp"
#include "platform/webkitgtk/gobject_ptr.hpp"
#include "platform/webkitgtk/uri_scheme_reply.hpp"

namespace orvane::platform::webkitgtk {
namespace {

// Media elements ask for open-ended ranges; answering them a slice at a time keeps memory flat.
constexpr std::uint64_t kMaxRangeSlice = 8 * 1024 * 1024;
// Compared with the Origin header as a whole string, so it must not end in a slash.
constexpr const char* kPageOrigin = "orvane://localhost";

bool is_localhost(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* host = g_uri_get_host(parsed);
  const bool ok = host && std::strcmp(host, "localhost") == 0;
  g_uri_unref(parsed);
  return ok;
}

// A missing header and an empty one both give an empty string, so callers cannot tell them apart.
std::string request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return {};
  const char* value = soup_message_headers_get_one(headers, name);
  return value ? value : "";
}

std::string read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::string body;
  if (!stream) return body;
  char buffer[16384];
  while (true) {
    const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  // The getter passes a reference to its caller, so it has to be dropped here.
  g_object_unref(stream);
  return body;
}

void on_overlay_page_request(WebKitURISchemeRequest* request, const SchemeContext& context) {
  std::optional<PageAsset> asset;
  if (is_localhost(request))
    asset = context.handlers.overlay_page(webkit_uri_scheme_request_get_path(request));
  // A wrong host and a path unknown to the handler end in the same answer.
  if (!asset) {
    finish_with_bytes(request, 404, "text/plain", "Not Found", {});
    return;
  }
  finish_with_bytes(request, 200, asset->mime_type, std::move(asset->bytes),
                    {{"Cache-Control", "no-store"}});
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // The view decides, not the URL: a marked view gets the overlay handler for the same address.
  // When no overlay handler is set, even a marked view falls through to the normal pages, which
  // keeps an empty std::function from being called.
  if (context->handlers.overlay_page && view &&
      g_object_get_data(G_OBJECT(view), kLiveOverlayViewKey)) {
    on_overlay_page_request(request, *context);
    return;
  }
  std::optional<PageAsset> asset;
  if (is_localhost(request))
    asset = context->handlers.page(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    finish_not_found(request);
    return;
  }
  std::vector<std::pair<std::string, std::string>> headers;
  if (asset->content_security_policy) {
    headers.emplace_back("Content-Security-Policy", *asset->content_security_policy);
  }
  finish_with_bytes(request, 200, asset->mime_type, std::move(asset->bytes), headers);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  const std::string origin = request_header(request, "Origin");
  std::vector<std::pair<std::string, std::string>> cors;
  // The page and the IPC endpoint have different origins, so without this header the page's script
  // could not read the answer. It goes on the error replies too, so that their message can be
  // read.
  if (!origin.empty()) cors.emplace_back("Access-Control-Allow-Origin", origin);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // This is the preflight a browser sends before a cross-origin POST whose content type is not a
  // simple one, such as JSON. It has to be answered before the check for POST, which would refuse
  // it with 405.
  if (method && std::strcmp(method, "OPTIONS") == 0) {
    cors.emplace_back("Access-Control-Allow-Methods", "POST");
    cors.emplace_back("Access-Control-Allow-Headers", "Content-Type");
    finish_with_bytes(request, 204, "text/plain", "", cors);
    return;
  }
  if (!is_localhost(request) || !method || std::strcmp(method, "POST") != 0) {
    finish_with_bytes(request, 405, "application/json", "\"IPC calls must be POST\"", cors);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Drops the leading slash before decoding, so "/greet" becomes "greet". A null path is decoded
  // as an empty string.
  auto command = percent_decode_path(path && *path == '/' ? path + 1 : "");
  if (!command) {
    finish_with_bytes(request, 400, "application/json", "\"IPC command name is invalid\"", cors);
    return;
  }
  IpcCall call;
  call.command = std::move(*command);
  // Only the bare type matches; with a parameter added to it, the payload is not marked as bytes.
  call.bytes_payload = request_header(request, "Content-Type") == "application/octet-stream";
  call.body = read_body(request);
  call.origin = origin;
  std::tie(call.window_label, call.webview_label) =
      context->view_labels(webkit_uri_scheme_request_get_web_view(request));
  // The reply object takes the request over and may answer it after this callback has returned, so
  // the CORS headers must travel with it.
  context->handlers.ipc(std::move(call), make_ipc_reply(request, std::move(cors)));
}

// Guesses from the file name alone, since no content is passed in, and falls back to a generic
// binary type when there is no MIME type for the guess.
std::string mime_type_of(const std::filesystem::path& file) {
  gboolean uncertain = FALSE;
  GCharPtr type(g_content_type_guess(file.c_str(), nullptr, 0, &uncertain));
  GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  return mime ? mime.get() : "application/octet-stream";
}

// Image and media elements need no CORS answer to show a file. The program's own pages also get
// one, so that a downloaded poster loaded with crossorigin can be drawn without tainting a canvas.
Headers asset_cors(WebKitURISchemeRequest* request) {
  if (request_header(request, "Origin") != kPageOrigin) return {};
  return {{"Access-Control-Allow-Origin", kPageOrigin},
          {"Access-Control-Allow-Headers", "Range"},
          {"Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges"}};
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  if (!is_localhost(request)) {
    finish_not_found(request);
    return;
  }
  Headers headers = asset_cors(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Answered before any disk work. For an origin other than the program's own the headers are
  // empty, so the browser's preflight check fails.
  if (method && std::strcmp(method, "OPTIONS") == 0) {
    finish_with_bytes(request, 204, "text/plain", "", headers);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Resolving the path, its size and above all its bytes (up to a slice for each range) read
  // the disk, which must not hold up the main loop.
  finish_off_main(request, [url_path = std::string(path ? path : ""),
                            downloads = context->downloads_folder,
                            range_header = request_header(request, "Range"),
                            headers = std::move(headers)]() mutable -> SchemeReply {
    // This part runs off the main loop and uses only the captured copies; what it needs from the
    // request and the context was read before.
    auto file = resolve_asset_path(url_path, downloads);
    if (!file) {
      return SchemeReply{.status = 403,
                         .mime_type = "text/plain",
                         .headers = std::move(headers),
                         .bytes = std::move(file.error())};
    }
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(*file, ec);
    if (ec) return {};
    const std::string mime = mime_type_of(*file);
    auto range = parse_byte_range(range_header, size);
    if (!range) {
      headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return SchemeReply{.status = 416, .mime_type = "text/plain", .headers = std::move(headers)};
    }
    if (!*range) return file_reply(*file, size, mime, std::move(headers));
    // Both ends are inclusive, hence the minus 1. A range from 0 to 20971519 (20 MiB) is cut to 0
    // to 8388607, exactly 8 MiB, and the element can ask for the rest from 8388608. A range
    // shorter than a slice keeps its own end.
    const ByteRange slice{(*range)->first,
                          std::min((*range)->last, (*range)->first + kMaxRangeSlice - 1)};
    return file_range_reply(*file, size, slice, mime, std::move(headers));
  });
}

void register_one(WebKitWebContext* web_context, const char* scheme,
                  WebKitURISchemeRequestCallback callback, SchemeContext* context) {
  // The null is the destroy notify: WebKit does not free the context, which stays with its owner.
  webkit_web_context_register_uri_scheme(web_context, scheme, callback, context, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Marking the scheme secure keeps its content from being blocked as mixed content, and enabling
  // CORS lets pages of one scheme send requests to another.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace

void register_schemes(WebKitWebContext* web_context, SchemeContext& context) {
  register_one(web_context, "orvane", on_page_request, &context);
  register_one(web_context, "ipc", on_ipc_request, &context);
  register_one(web_context, "asset", on_asset_request, &context);
}

}  // namespace orvane::platform::webkitgtk
