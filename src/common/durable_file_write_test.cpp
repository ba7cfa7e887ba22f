#include "common/durable_file_write.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

namespace orvane::common {
namespace {

namespace fs = std::filesystem;

class DurableFileWrite : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("orvane-durable-write-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::size_t entries() const {
    return std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
  }

  fs::path folder_;
};

TEST_F(DurableFileWrite, CreatesThenReplacesTheFileAndLeavesNoTemporary) {
  const fs::path file = folder_ / "catalog.json";
  ASSERT_TRUE(write_file_durably(file, "{\"a\":1}").has_value());
  EXPECT_EQ(read(file), "{\"a\":1}");
  const std::string binary("\0\xff\n", 3);
  ASSERT_TRUE(write_file_durably(file, binary).has_value());
  EXPECT_EQ(read(file), binary);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(DurableFileWrite, AFailedWriteKeepsTheOldContentAndCleansUp) {
  const fs::path file = folder_ / "catalog.json";
  ASSERT_TRUE(write_file_durably(file, "old").has_value());
  // A file size limit makes the write itself fail, after the temporary file was created.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 2;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto written = write_file_durably(file, "new content");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().rfind("cannot write ", 0), 0u) << written.error();
  EXPECT_EQ(read(file), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(DurableFileWrite, AFailedRenameKeepsTheOldContentAndCleansUp) {
  // A folder in the file's place makes the rename fail after the temporary was written.
  const fs::path target = folder_ / "catalog.json";
  fs::create_directories(target / "inside");
  const auto written = write_file_durably(target, "new");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().rfind("cannot replace " + target.string() + ": ", 0), 0u)
      << written.error();
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(DurableFileWrite, AMissingFolderIsAnError) {
  const auto written = write_file_durably(folder_ / "missing" / "catalog.json", "x");
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().find("No such file or directory"), std::string::npos)
      << written.error();
}

}  // namespace
}  // namespace orvane::common
