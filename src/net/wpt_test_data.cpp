#include "net/wpt_test_data.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace orvane::net::testing {

namespace {

std::filesystem::path data_folder() {
  if (const char* dir = std::getenv("ORVANE_WPT_URL_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  if (const char* root = std::getenv("ORVANE_SOURCE_DIR"); root != nullptr && *root != '\0') {
    return std::filesystem::path(root) / ".." / "shared" / "testdata" / "wpt-url";
  }
  return {};
}

}  // namespace

nlohmann::json load_wpt_url_data(const std::string& file_name) {
  const std::filesystem::path folder = data_folder();
  if (folder.empty()) {
    ADD_FAILURE() << "neither ORVANE_WPT_URL_DIR nor ORVANE_SOURCE_DIR is set";
    return nullptr;
  }
  const std::filesystem::path file = folder / file_name;
  std::ifstream in(file);
  if (!in) {
    ADD_FAILURE() << "cannot read " << file;
    return nullptr;
  }
  auto data = nlohmann::json::parse(in, nullptr, false);
  if (data.is_discarded() || (!data.is_array() && !data.is_object())) {
    ADD_FAILURE() << "not JSON test data: " << file;
    return nullptr;
  }
  return data;
}

std::string url_attribute(const Url& url, const std::string& name) {
  if (name == "href") return url.href();
  if (name == "origin") return url.origin();
  if (name == "protocol") return url.protocol();
  if (name == "username") return url.username;
  if (name == "password") return url.password;
  if (name == "host") return url.host_text();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port_text();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  if (name == "hash") return url.hash();
  throw std::invalid_argument("unknown URL attribute " + name);
}

}  // namespace orvane::net::testing
