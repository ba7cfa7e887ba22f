#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "net/url.hpp"

namespace orvane::net::testing {

// Reads one file of the web-platform-tests URL data. A missing or unreadable file is a test
// failure (a fatal one in the calling test), never a skip.
nlohmann::json load_wpt_url_data(const std::string& file_name);

// The attributes of the URL API, by their names in the data files.
std::string url_attribute(const Url& url, const std::string& name);

}  // namespace orvane::net::testing
