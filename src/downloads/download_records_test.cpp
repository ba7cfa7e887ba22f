/*
 * Pins the forms in which downloads reach the disk and the page: output names, record JSON, the
 * part metadata file and the errors for an unusable data folder. Expected texts are spelled out in
 * full, so a renamed key, a changed order or different indentation fails here. The file tests work
 * in the fixture's downloads folder, and the others need no fixture.
 */
#include "downloads/download_records.hpp"

#include <gtest/gtest.h>

#include "downloads/download_files.hpp"
#include "downloads/downloads_test_support.hpp"
#include "downloads/output_name.hpp"

namespace orvane::downloads {
namespace {

namespace fs = std::filesystem;

using testing::film_request;

// The id leads the name, and the file name follows after "-" when its cleaned form has an
// extension; otherwise the result is the id with ".mp4". A blank id becomes "download".
TEST(OutputName, CleansTheIdAndTheFileName) {
  struct Case {
    std::string id;
    std::string file_name;
    std::string expected;
  };
  // The dot stands at offset 149, past the 120 characters a cleaned part may keep, so the
  // extension is lost and the result falls back to "x.mp4".
  const std::string long_name = std::string(149, 'a') + "." + std::string(50, 'b');
  const std::vector<Case> cases = {
      {"vod:12:345", "Big Film (2020).mkv", "vod_12_345-Big_Film__2020_.mkv"},
      {"a b", "movie", "a_b.mp4"},
      {"   ", "movie", "download.mp4"},
      {"x", "clip.webm", "x-clip.webm"},
      {"x", "clip", "x.mp4"},
      {"x", "****", "x.mp4"},
      {"x", "   ", "x.mp4"},
      {"x", "Café.mkv", "x-Caf_.mkv"},
      {"x", "\u00A0 \u3000film.mkv\u2003", "x-film.mkv"},
      {"x", long_name, "x.mp4"},
      {"x", "../../etc/passwd", "x-.._.._etc_passwd"},
  };
  // Replacement works by character, not by byte: the two-byte accented letter turns into one
  // underscore. Slashes are replaced too while dots stay, so "../../etc/passwd" becomes a single
  // path component.
  for (const auto& c : cases) {
    EXPECT_EQ(output_file_name(film_request("http://media.test/f", c.id, c.file_name)), c.expected)
        << c.id << " " << c.file_name;
  }
  EXPECT_EQ(sanitize_file_name_part(std::string(130, 'z')), std::string(120, 'z'));
}

TEST(DownloadRecords, WriteEveryKeyInOrderWithNulls) {
  StartDownloadRequest request = film_request("http://media.test/f");
  request.etag = "\"from-page\"";
  DownloadProbeResult probe;
  probe.supported = true;
  probe.accepts_ranges = true;
  probe.last_modified = "Tue, 01 Dec 2026 10:00:00 GMT";
  DownloadCatalogEntry entry =
      build_catalog_entry(request, kStateDownloading, std::nullopt, 5, 10, probe, std::nullopt);
  // Checks the unit: a clock in seconds would give about 1.7 billion and fall far short of this
  // bound.
  EXPECT_GT(entry.updated_at, 1'700'000'000'000u);
  // A fixed stamp makes the exact comparison of the text below possible.
  entry.updated_at = 7;
  // The page's validator stands in where the probe found none.
  EXPECT_EQ(Json(entry).dump(),
            R"({"id":"vod:1:42","fileName":"vod_1_42-Film.mkv","type":"movie","playlistId":"pl1",)"
            R"("itemId":"42","episodeId":null,"title":"Film","localPath":null,)"
            R"("state":"downloading","bytesDownloaded":5,"bytesTotal":10,"supportsResume":true,)"
            R"("acceptsRanges":true,"etag":"\"from-page\"",)"
            R"("lastModified":"Tue, 01 Dec 2026 10:00:00 GMT","error":null,"updatedAt":7})");
  EXPECT_EQ(Json(probe).dump(),
            R"({"supported":true,"reason":null,"contentLength":null,"contentType":null,)"
            R"("acceptsRanges":true,"etag":null,"lastModified":"Tue, 01 Dec 2026 10:00:00 GMT"})");
}

// The fields that are not optional must be there with the right type; the others may be missing,
// and an unknown key such as "extra" is ignored.
TEST(DownloadRecords, ReadOnlyTheRequiredFieldsStrictly) {
  auto minimal = common::parse_json(
      R"({"id":"a","fileName":"a.mp4","state":"ready","updatedAt":1,"extra":true})");
  auto entry = common::read_json<DownloadCatalogEntry>(*minimal);
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->episode_id, std::nullopt);
  EXPECT_EQ(entry->bytes_downloaded, std::nullopt);

  // Refused in turn: a missing updatedAt, a number written as a string, and a key given twice.
  for (const char* text :
       {R"({"id":"a","fileName":"a.mp4","state":"ready"})",
        R"({"id":"a","fileName":"a.mp4","state":"ready","updatedAt":"1"})",
        R"({"id":"a","id":"b","fileName":"a.mp4","state":"ready","updatedAt":1})"}) {
    EXPECT_FALSE(common::read_json<DownloadCatalogEntry>(*common::parse_json(text))) << text;
  }
}

class PartMetaFile : public testing::DownloadsTest {};

TEST_F(PartMetaFile, RoundTripsAndReadsAnythingBrokenAsNothing) {
  auto output = output_path(app_, film_request("http://media.test/f"));
  ASSERT_TRUE(output) << output.error();
  EXPECT_TRUE(fs::is_directory(dir()));
  EXPECT_EQ(*output, dir() / "vod_1_42-Film.mkv");
  EXPECT_EQ(part_path(*output), dir() / "vod_1_42-Film.mkv.part");
  // No metadata has been written yet, and that reads as nothing rather than as an error.
  EXPECT_EQ(read_part_meta(*output), std::nullopt);

  // One empty and one filled validator, so the round trip covers null as well as a value with
  // quotes to escape.
  const PartMeta meta{
      .etag = "\"e\"", .last_modified = std::nullopt, .accepts_ranges = true, .bytes_total = 10};
  ASSERT_TRUE(write_part_meta(*output, meta));
  EXPECT_EQ(testing::read_file(part_meta_path(*output)),
            "{\n  \"etag\": \"\\\"e\\\"\",\n  \"lastModified\": null,\n  \"acceptsRanges\": true,\n"
            "  \"bytesTotal\": 10\n}");
  EXPECT_EQ(read_part_meta(*output), meta);

  // Cut-off JSON, a missing acceptsRanges and one of the wrong type all read like an absent file,
  // so a damaged file cannot supply half of its facts.
  for (const char* broken : {"{", R"({"etag":null})", R"({"acceptsRanges":"yes"})"}) {
    testing::write_file(part_meta_path(*output), broken);
    EXPECT_EQ(read_part_meta(*output), std::nullopt) << broken;
  }
}

TEST(DownloadsDir, NamesTheDataFolderThatCannotBeResolvedOrCreated) {
  shell::App unresolved(shell::AppFolders{std::unexpected("no home"), std::unexpected("no home"),
                                          std::unexpected("no home")});
  EXPECT_EQ(downloads_dir(unresolved), std::unexpected("Failed to resolve app data dir: no home"));
  // /dev/null is not a directory, so creating a folder below it fails whatever rights the user
  // running the test has.
  shell::App blocked(
      shell::AppFolders{fs::path("/dev/null/c"), fs::path("/dev/null/d"), fs::path("/dev/null/x")});
  auto dir = downloads_dir(blocked);
  ASSERT_FALSE(dir);
  // The rest of the text comes from the system, so just the prefix is compared.
  EXPECT_TRUE(dir.error().starts_with("Failed to create downloads dir: ")) << dir.error();
}

}  // namespace
}  // namespace orvane::downloads
