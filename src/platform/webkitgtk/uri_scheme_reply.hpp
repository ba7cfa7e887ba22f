#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/asset_scope.hpp"
#include "platform/web_host.hpp"

namespace orvane::platform::webkitgtk {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Main thread only.
void finish_not_found(WebKitURISchemeRequest* request);
void finish_with_bytes(WebKitURISchemeRequest* request, int status, const std::string& mime_type,
                       std::string bytes, const Headers& headers);
void finish_with_file(WebKitURISchemeRequest* request, const std::filesystem::path& file,
                      std::uint64_t size, const std::string& mime_type, Headers headers);
void finish_with_file_range(WebKitURISchemeRequest* request, const std::filesystem::path& file,
                            std::uint64_t size, ByteRange range, const std::string& mime_type,
                            Headers headers);

// A reply that finishes the request with JSON: 200 on success, 400 on failure.
IpcReply make_ipc_reply(WebKitURISchemeRequest* request, Headers headers);

}  // namespace orvane::platform::webkitgtk
