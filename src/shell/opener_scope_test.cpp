/*
 * Checks the opener's decisions against the scopes that the program's real permission authority
 * gives the main window, so a change to the capability entries shows up here too. Addresses need
 * only a table of cases, while paths need real files and a link in a temporary folder, because the
 * path check resolves them on disk. The last test runs on a handmade scope and on the path glob
 * alone.
 */
#include "shell/opener_scope.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace orvane::shell {
namespace {

namespace fs = std::filesystem;

// The authority is built once and shared by the tests. The answer is dereferenced unchecked, so
// `command` must be one that the main window is granted.
CallScope scope_of(std::string_view command) {
  static const PermissionAuthority authority = build_permission_authority();
  return *check_command(authority, command, Caller{"main", "main", true});
}

TEST(OpenerScopeTest, UrlsByScheme) {
  struct Case {
    std::string url;
    std::optional<std::string_view> with;
    bool admitted;
  };
  // The VLC entries cover only http and https, so the mail address is refused with "VLC" though
  // the default handler may take it. The application name is compared with its case, which refuses
  // "vlc".
  const Case cases[] = {
      {"mailto:someone@example.com", std::nullopt, true},
      {"tel:+15551234", std::nullopt, true},
      {"https://orvane.tv/get", std::nullopt, true},
      {"http://example.com/a b", std::nullopt, false},
      {"http://example.com/", std::nullopt, true},
      {"ftp://example.com/file", std::nullopt, false},
      {"file:///etc/passwd", std::nullopt, false},
      {"javascript:alert(1)", std::nullopt, false},
      {"https://example.com/stream.m3u8", "VLC", true},
      {"mailto:someone@example.com", "VLC", false},
      {"https://example.com/", "vlc", false},
      {"https://example.com/", "Firefox", false},
      {"", std::nullopt, false},
  };
  const auto scope = scope_of("plugin:opener|open_url");
  for (const auto& c : cases) {
    EXPECT_EQ(opener_url_admitted(scope, c.url, c.with), c.admitted)
        << c.url << " with " << c.with.value_or("-");
  }
}

class OpenerPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folders; a folder left by an earlier run is removed first.
    data_ = fs::temp_directory_path() / ("orvane-opener-" + std::to_string(::getpid()));
    fs::remove_all(data_);
    fs::create_directories(data_ / "downloads" / "show" / "s1");
    std::ofstream(data_ / "downloads" / "film.mp4") << "x";
    std::ofstream(data_ / "downloads" / "show" / "s1" / "e1.mkv") << "x";
    std::ofstream(data_ / "settings.json") << "x";
    // The link lies inside the downloads folder but leads to a file outside it, so only a check of
    // the resolved path refuses it.
    fs::create_symlink(data_ / "settings.json", data_ / "downloads" / "out-link");
  }
  void TearDown() override { fs::remove_all(data_); }
  fs::path data_;
};

TEST_F(OpenerPathTest, PathsInsideDownloadsOnly) {
  struct Case {
    std::string path;
    std::optional<std::string_view> with;
    bool admitted;
  };
  const std::string d = (data_ / "downloads").string();
  // Both ".." cases resolve to settings.json beside the downloads folder. The downloads folder
  // itself is refused because the globs ask for at least one segment below it, the missing file
  // because it cannot be made canonical, and the last path because it is relative.
  const Case cases[] = {
      {d + "/film.mp4", std::nullopt, true},
      {d + "/show/s1/e1.mkv", std::nullopt, true},
      {d + "/film.mp4", "VLC", true},
      {d + "/show/s1/e1.mkv", "VLC", true},
      {d + "/film.mp4", "mpv", false},
      {d + "/../settings.json", std::nullopt, false},
      {d + "/show/../../settings.json", std::nullopt, false},
      {d + "/out-link", std::nullopt, false},
      {data_.string() + "/settings.json", std::nullopt, false},
      {d, std::nullopt, false},
      {d + "/missing.mp4", std::nullopt, false},
      {"downloads/film.mp4", std::nullopt, false},
  };
  const auto scope = scope_of("plugin:opener|open_path");
  for (const auto& c : cases) {
    EXPECT_EQ(opener_path_admitted(scope, c.path, c.with, data_).has_value(), c.admitted)
        << c.path << " with " << c.with.value_or("-");
  }
}

TEST(OpenerScopeTest, VlcOnlyThroughItsOwnScopes) {
  // The unscoped grants (global URL scope, scope 1) never admit a named application.
  CallScope global{{{{"url", "https://*"}}}, {}};
  EXPECT_FALSE(opener_url_admitted(global, "https://example.com/", "VLC"));
  EXPECT_TRUE(path_glob_matches("/data/downloads/*", "/data/downloads/a.mp4"));
  // A single "*" does not cross the "/" in "x/a.mp4"; the "**" segment is what reaches deeper
  // folders.
  EXPECT_FALSE(path_glob_matches("/data/downloads/*", "/data/downloads/x/a.mp4"));
  EXPECT_TRUE(path_glob_matches("/data/downloads/**/*", "/data/downloads/x/y/a.mp4"));
  // Here "**" stands for no segment at all, so the same glob also covers files directly in the
  // folder.
  EXPECT_TRUE(path_glob_matches("/data/downloads/**/*", "/data/downloads/a.mp4"));
  EXPECT_FALSE(path_glob_matches("/data/downloads/**/*", "/data/other/a.mp4"));
}

}  // namespace
}  // namespace orvane::shell
