/*
 * Loads the URL test data and reads URL attributes by name for the tests. The folder comes from
 * the environment, the file's text is repaired so that the JSON reader accepts it, and the parsed
 * result is checked for shape. Problems are recorded as test failures and answered with JSON null,
 * which callers must check for.
 */
#include "net/wpt_test_data.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvane::net::testing {

namespace {

std::filesystem::path data_folder() {
  // The explicit folder wins over the one derived from the source tree; a variable set to empty
  // text counts as unset.
  if (const char* dir = std::getenv("ORVANE_WPT_URL_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  if (const char* root = std::getenv("ORVANE_SOURCE_DIR"); root != nullptr && *root != '\0') {
    return std::filesystem::path(root) / ".." / "shared" / "testdata" / "wpt-url";
  }
  return {};
}

bool is_surrogate_escape(std::string_view text, std::size_t at, char low, char high) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
  const char third = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 3])));
  return (text[at + 2] == 'd' || text[at + 2] == 'D') && third >= low && third <= high;
}

// Some inputs are JavaScript strings with lone surrogates, which JSON readers of UTF-8 refuse. A
// page handing such a string to the URL API passes U+FFFD in its place, so the same is done here.
std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out.append(text.substr(i, 2));
      i += 2;
    } else if (is_surrogate_escape(text, i, '8', 'b') &&
               is_surrogate_escape(text, i + 6, 'c', 'f')) {
      // A proper pair, two escapes of six characters, stays as it is. This must be tested before
      // the lone case, which would match its first half.
      out.append(text.substr(i, 12));
      i += 12;
    } else if (is_surrogate_escape(text, i, '8', 'f')) {
      out.append("\\uFFFD");
      i += 6;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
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
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions turned off, malformed text yields a discarded value, which is tested below.
  auto data = nlohmann::json::parse(replace_lone_surrogates(text), nullptr, false);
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
  // Throwing makes a misspelt or new attribute name fail the test instead of comparing against an
  // empty string.
  throw std::invalid_argument("unknown URL attribute " + name);
}

}  // namespace orvane::net::testing
