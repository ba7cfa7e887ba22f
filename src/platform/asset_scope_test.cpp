/*
 * Checks the asset path rules on a real folder tree and the range reader on a table of headers.
 * The fixture builds a downloads folder beside a file that must stay out of reach, with links
 * leading both ways, because canonical paths can only be resolved for files that exist.
 */
#include "platform/asset_scope.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("orvane-asset-scope-" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process id may have left, since creating a link
    // over an existing one throws.
    fs::remove_all(root_);
    fs::create_directories(downloads() / "show" / "season 1");
    std::ofstream(downloads() / "film.mp4") << "film";
    std::ofstream(downloads() / "show" / "season 1" / "e1.mkv") << "episode";
    std::ofstream(root_ / "secret.txt") << "secret";
    // One link leads out of the folder and one stays inside, so the cases show that the target
    // decides, not the place of the link.
    fs::create_symlink(root_ / "secret.txt", downloads() / "link-out");
    fs::create_symlink(downloads() / "film.mp4", downloads() / "link-in");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path downloads() const { return root_ / "downloads"; }
  std::string url_path(const fs::path& p) const { return p.string(); }

  fs::path root_;
};

TEST_F(AssetScopeTest, AdmitsRegularFilesInsideTheFolderOnly) {
  struct Case {
    std::string path;
    bool admitted;
  };
  const std::string base = downloads().string();
  // The paths are as they arrive in a URL, still encoded. "..%2F..%2F" turns into real parent
  // steps only after decoding, and "%00" and "%zz" are refused by the decoder itself.
  const Case cases[] = {
      {base + "/film.mp4", true},
      {base + "/show/season%201/e1.mkv", true},
      {base + "/show/season 1/e1.mkv", true},
      {base + "/link-in", true},
      {base + "/link-out", false},
      {base + "/../secret.txt", false},
      {base + "/show/..%2F..%2Fsecret.txt", false},
      {root_.string() + "/secret.txt", false},
      {base, false},
      {base + "/show", false},
      {base + "/missing.mp4", false},
      {base + "/film.mp4%00.txt", false},
      {base + "/bad%zz", false},
      {"relative/film.mp4", false},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_asset_path(c.path, downloads());
    EXPECT_EQ(resolved.has_value(), c.admitted) << c.path;
  }
  // The answer is the link's target, not the link. The expected side is made canonical as well,
  // because the temporary folder may itself lie behind a link.
  EXPECT_EQ(*resolve_asset_path(base + "/link-in", downloads()),
            fs::canonical(downloads() / "film.mp4"));
}

TEST(ByteRangeTest, ReadsSingleRanges) {
  struct Case {
    std::string header;
    std::uint64_t size;
    bool satisfiable;
    std::optional<ByteRange> range;
  };
  // Here satisfiable with no range means the header is ignored and the whole file served; not
  // satisfiable means an error is returned.
  const Case cases[] = {
      {"", 100, true, std::nullopt},
      {"bytes=0-", 100, true, ByteRange{0, 99}},
      {"bytes=10-19", 100, true, ByteRange{10, 19}},
      {"bytes=90-200", 100, true, ByteRange{90, 99}},
      {"bytes=-10", 100, true, ByteRange{90, 99}},
      {"bytes=-500", 100, true, ByteRange{0, 99}},
      {"bytes=100-", 100, false, std::nullopt},
      {"bytes=0-1,5-6", 100, true, std::nullopt},
      {"bytes=5-2", 100, true, std::nullopt},
      {"items=0-1", 100, true, std::nullopt},
      {"bytes=x-", 100, true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = parse_byte_range(c.header, c.size);
    ASSERT_EQ(result.has_value(), c.satisfiable) << c.header;
    // An expected error has no range to compare, and reading one from it would be invalid.
    if (!result) continue;
    // Fatal on mismatch, because the lines below dereference the range.
    ASSERT_EQ(result->has_value(), c.range.has_value()) << c.header;
    if (c.range) {
      EXPECT_EQ((*result)->first, c.range->first) << c.header;
      EXPECT_EQ((*result)->last, c.range->last) << c.header;
    }
  }
}

}  // namespace
}  // namespace orvane::platform
