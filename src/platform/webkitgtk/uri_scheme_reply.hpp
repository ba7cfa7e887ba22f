#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/asset_scope.hpp"
#include "platform/web_host.hpp"
#include "platform/webkitgtk/gobject_ptr.hpp"

namespace orvane::platform::webkitgtk {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Main thread only.
void finish_not_found(WebKitURISchemeRequest* request);
void finish_with_bytes(WebKitURISchemeRequest* request, int status, const std::string& mime_type,
                       std::string bytes, const Headers& headers);

// What a request is finished with, made where disk reads may wait: a status with bytes, a
// status with a stream (which WebKit reads on its own), or "not found".
struct SchemeReply {
  int status = 0;  // 0: not found
  std::string mime_type;
  Headers headers;
  std::string bytes;
  GObjectPtr<GInputStream> stream;
  std::uint64_t stream_length = 0;
};

// The whole file as a 200 stream, or a slice of it as 206 bytes; not found when it cannot be
// read. They read the disk: any thread but the main one.
SchemeReply file_reply(const std::filesystem::path& file, std::uint64_t size,
                       const std::string& mime_type, Headers headers);
SchemeReply file_range_reply(const std::filesystem::path& file, std::uint64_t size,
                             ByteRange range, const std::string& mime_type, Headers headers);

// Makes the reply on GLib's worker threads and finishes the request with it on the main thread,
// so that the main loop never waits on the disk. Called on the main thread.
void finish_off_main(WebKitURISchemeRequest* request, std::function<SchemeReply()> make);

// A reply that finishes the request with JSON: 200 on success, 400 on failure.
IpcReply make_ipc_reply(WebKitURISchemeRequest* request, Headers headers);

}  // namespace orvane::platform::webkitgtk
