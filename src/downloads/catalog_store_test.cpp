/*
 * Checks the catalog's file format, its recovery from interrupted writes and the registry's rules
 * on reservations. The catalog tests put files into the states a crash could leave and compare
 * both the loaded entries and the files that remain. The registry test needs no folder and works
 * on a registry of its own.
 */
#include "downloads/catalog_store.hpp"

#include <gtest/gtest.h>

#include "downloads/download_registry.hpp"
#include "downloads/downloads_test_support.hpp"

namespace orvane::downloads {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

DownloadCatalogEntry entry(std::string id, std::string file_name) {
  DownloadCatalogEntry e;
  e.id = std::move(id);
  e.file_name = std::move(file_name);
  e.state = std::string(kStateReady);
  e.bytes_downloaded = 3;
  e.updated_at = 11;
  return e;
}

class CatalogStore : public testing::DownloadsTest {
 protected:
  // Saving does not create the folder, so it has to exist before the first test writes.
  CatalogStore() { fs::create_directories(dir()); }
  fs::path catalog() const { return dir() / "catalog.json"; }
  fs::path temp() const { return dir() / "catalog.json.tmp"; }
};

TEST_F(CatalogStore, WritesIndentedRecordsInIdOrderThroughTheTemporaryFile) {
  EXPECT_EQ(catalog_temp_path(catalog()), temp());
  ASSERT_TRUE(save_catalog(catalog(), {}));
  EXPECT_EQ(read_file(catalog()), "{}");

  // Listed with "b" first to show that the order in the file comes from the map and not from
  // insertion.
  Catalog two{{"b", entry("b", "b.mp4")}, {"a", entry("a", "a.mp4")}};
  ASSERT_TRUE(save_catalog(catalog(), two));
  EXPECT_FALSE(fs::exists(temp()));
  const std::string text = read_file(catalog());
  EXPECT_TRUE(text.starts_with("{\n  \"a\": {\n    \"id\": \"a\",\n    \"fileName\": \"a.mp4\",\n"))
      << text;
  // `npos` is the largest value of its type, so being less than it means the text was found.
  EXPECT_LT(text.find("\"b\": {"), std::string::npos);
  EXPECT_FALSE(text.ends_with("\n"));
  EXPECT_EQ(load_catalog(catalog()), two);
}

// What a write cut short by a crash leaves behind, and what the next read makes of it.
TEST_F(CatalogStore, RecoversFromAnInterruptedWrite) {
  const Catalog saved{{"a", entry("a", "a.mp4")}};
  ASSERT_TRUE(save_catalog(catalog(), saved));
  // Kept as raw text so that the steps below can put back the whole file or a part of it.
  const std::string good = read_file(catalog());

  // Nothing at all: empty, and nothing is created.
  fs::remove(catalog());
  EXPECT_EQ(load_catalog(catalog()), Catalog{});
  EXPECT_FALSE(fs::exists(catalog()));
  EXPECT_FALSE(fs::exists(temp()));

  // The rename never happened: the finished temporary file takes the catalog's place.
  write_file(catalog(), good.substr(0, good.size() / 2));
  // The catalog holds half the text and does not parse, so loading turns to this complete copy and
  // renames it.
  write_file(temp(), good);
  EXPECT_EQ(load_catalog(catalog()), saved);
  EXPECT_EQ(read_file(catalog()), good);
  EXPECT_FALSE(fs::exists(temp()));

  // The temporary file was cut short: the catalog stands and the leftover goes.
  write_file(temp(), good.substr(0, 10));
  EXPECT_EQ(load_catalog(catalog()), saved);
  EXPECT_FALSE(fs::exists(temp()));

  // Both unreadable: both reasons, the catalog's first.
  write_file(catalog(), "{\"a\": {\"id\": \"a\"}}");
  // The catalog is valid JSON but its record lacks a field. The previous load removed the
  // temporary file, hence the "No such file" as the second reason.
  const std::string path = catalog().string();
  EXPECT_EQ(load_catalog(catalog()),
            std::unexpected("Download catalog recovery failed; Failed to parse " + path +
                            ": missing field `fileName`; Failed to open " + temp().string() +
                            ": No such file or directory"));
}

TEST_F(CatalogStore, AFailedSaveLeavesThePreviousCatalog) {
  const Catalog saved{{"a", entry("a", "a.mp4")}};
  ASSERT_TRUE(save_catalog(catalog(), saved));
  // A folder in the temporary file's place makes opening it for writing fail, before anything
  // touches the catalog.
  fs::create_directory(temp());
  EXPECT_EQ(
      save_catalog(catalog(), {{"b", entry("b", "b.mp4")}}),
      std::unexpected(std::string("Failed to open temporary download catalog: Is a directory")));
  // Reads the file directly, without the clean-up and recovery that loading would add.
  EXPECT_EQ(read_catalog_file(catalog()), saved);
}

TEST_F(CatalogStore, InsertRefusesAnOutputAnotherIdRecorded) {
  ASSERT_TRUE(insert_catalog_entry(app_, entry("a", "same.mp4")));
  // The same id and file name with another state: this must replace the record, while id "b" with
  // that name is refused below.
  auto replaced = entry("a", "same.mp4");
  replaced.state = std::string(kStateError);
  ASSERT_TRUE(insert_catalog_entry(app_, replaced));
  EXPECT_EQ(insert_catalog_entry(app_, entry("b", "same.mp4")),
            std::unexpected(std::string("Download output already exists: same.mp4")));
  EXPECT_EQ(load_catalog_locked(app_), (Catalog{{"a", replaced}}));
}

TEST(DownloadRegistry, ReservesOneTransferPerIdAndOutput) {
  DownloadRegistry registry;
  auto first = registry.reserve_download("a", "a.mp4");
  ASSERT_TRUE(first);
  EXPECT_EQ(registry.reserve_download("a", "other.mp4"),
            std::unexpected(std::string("Download already active: a")));
  // The other half of the rule: a new id does not help when the output name is taken.
  EXPECT_EQ(registry.reserve_download("b", "a.mp4"),
            std::unexpected(std::string("Download output already active: a.mp4")));

  ASSERT_TRUE(registry.begin_clear());
  // Beginning a clear marks the running transfers for cancelling, without a separate request for
  // "a".
  EXPECT_TRUE(registry.is_cancel_requested("a"));
  EXPECT_EQ(registry.begin_clear(),
            std::unexpected(std::string("Downloads are already being cleared")));
  EXPECT_EQ(registry.reserve_download("c", "c.mp4"),
            std::unexpected(std::string("Downloads are being cleared")));
  registry.end_clear();

  {
    // The moved-to reservation ends with this block, and that alone frees the id. `first` is still
    // in scope but no longer holds anything.
    auto moved = std::move(*first);
    EXPECT_TRUE(registry.any_active());
  }
  EXPECT_FALSE(registry.any_active());
  EXPECT_FALSE(registry.is_cancel_requested("a"));

  // A mark left from an earlier transfer does not stop the next one of the same id.
  registry.lock().request_cancel("b");
  // Reserving drops the mark set just above, so the new transfer does not start out canceled.
  auto second = registry.reserve_download("b", "b.mp4");
  ASSERT_TRUE(second);
  EXPECT_FALSE(registry.is_cancel_requested("b"));
}

}  // namespace
}  // namespace orvane::downloads
