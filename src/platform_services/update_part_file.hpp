#pragma once

// The temporary file a download is written to. Unless it has been moved to its final name, it
// is closed and deleted when it goes, so a failed download leaves nothing behind.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::platform_services {

class UpdatePartFile {
 public:
  // Creates the file; it must not exist yet.
  static std::expected<UpdatePartFile, std::string> create(std::filesystem::path path);

  UpdatePartFile(UpdatePartFile&& other) noexcept;
  UpdatePartFile(const UpdatePartFile&) = delete;
  UpdatePartFile& operator=(const UpdatePartFile&) = delete;
  UpdatePartFile& operator=(UpdatePartFile&&) = delete;
  ~UpdatePartFile();

  const std::filesystem::path& path() const { return path_; }

  std::expected<void, std::string> write(std::string_view bytes);
  // Flushes the file's data to the disk.
  std::expected<void, std::string> sync();
  // Renames the file over `final_path` and closes it; afterwards nothing is deleted.
  std::expected<void, std::string> commit(const std::filesystem::path& final_path);

 private:
  UpdatePartFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_;
};

}  // namespace orvane::platform_services
