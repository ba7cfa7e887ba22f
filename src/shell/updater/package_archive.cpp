#include "shell/updater/package_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <ranges>
#include <string_view>
#include <vector>

#include "common/file_descriptor.hpp"

namespace orvane::shell::updater {
namespace {

namespace fs = std::filesystem;

struct ReaderFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

enum class Kind { kFolder, kFile, kLink };

std::string refused(std::string_view path, std::string_view why) {
  return "the update package's entry \"" + std::string(path) + "\" is refused: " + std::string(why);
}

// The entry's path as components below the install folder; empty for the folder itself.
std::expected<std::vector<std::string>, std::string> components_of(std::string_view path) {
  if (path.starts_with('/')) return std::unexpected(refused(path, "absolute path"));
  std::vector<std::string> parts;
  for (const auto piece : path | std::views::split('/')) {
    const std::string_view part(piece.begin(), piece.end());
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::unexpected(refused(path, "leaves the folder"));
    parts.emplace_back(part);
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : "/") + part;
  return text;
}

// Whether a symbolic link at `parts` to `target` resolves inside the folder. Its parent folders
// are real folders (nothing is unpacked beneath a link), so resolving by the texts is exact.
bool link_stays_inside(const std::vector<std::string>& parts, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  std::size_t depth = parts.size() - 1;
  for (const auto piece : target | std::views::split('/')) {
    const std::string_view part(piece.begin(), piece.end());
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      ++depth;
    } else if (depth-- == 0) {
      return false;
    }
  }
  return true;
}

using common::FileDescriptor;

std::expected<void, std::string> write_file(archive* reader, const fs::path& path, mode_t mode,
                                            std::string_view name) {
  const FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return std::unexpected(refused(name, "cannot be created"));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const auto size = archive_read_data(reader, buffer.data(), buffer.size());
    if (size == 0) break;
    if (size < 0) {
      return std::unexpected("the update package cannot be read: " +
                             std::string(archive_error_string(reader)));
    }
    for (la_ssize_t done = 0; done < size;) {
      const auto written = ::write(file.get(), buffer.data() + done, size - done);
      if (written <= 0) return std::unexpected(refused(name, "cannot be written"));
      done += written;
    }
  }
  // Set after writing: open() would have applied the umask to the package's bits.
  if (::fchmod(file.get(), mode) != 0) return std::unexpected(refused(name, "cannot be written"));
  return {};
}

}  // namespace

std::expected<void, std::string> unpack_package(std::span<const std::uint8_t> bytes,
                                                const fs::path& destination) {
  const std::unique_ptr<archive, ReaderFree> owner(archive_read_new());
  archive* const reader = owner.get();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  if (archive_read_open_memory(reader, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected("the update package cannot be read: " +
                           std::string(archive_error_string(reader)));
  }

  std::map<std::string, Kind> written;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      return std::unexpected("the update package cannot be read: " +
                             std::string(archive_error_string(reader)));
    }
    const char* raw_path = archive_entry_pathname(entry);
    const std::string_view name = raw_path ? raw_path : "";
    auto parts = components_of(name);
    if (!parts) return std::unexpected(parts.error());
    const auto type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (parts->empty()) {
      if (type == AE_IFDIR && !hardlink) continue;  // the install folder itself
      return std::unexpected(refused(name, "not a folder"));
    }
    for (std::size_t n = 1; n < parts->size(); ++n) {
      const auto parent = written.find(joined({parts->begin(), parts->begin() + n}));
      if (parent != written.end() && parent->second != Kind::kFolder) {
        return std::unexpected(refused(name, "lies beneath a link or a file"));
      }
    }
    const std::string key = joined(*parts);
    const auto earlier = written.find(key);
    if (earlier != written.end() && !(earlier->second == Kind::kFolder && type == AE_IFDIR)) {
      return std::unexpected(refused(name, "repeats an earlier entry"));
    }

    const fs::path path = destination / key;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(refused(name, "cannot be created"));
    const mode_t mode = archive_entry_perm(entry) & 0777;

    if (hardlink) {
      auto target = components_of(hardlink);
      if (!target) return std::unexpected(refused(name, "links outside the folder"));
      const auto found = written.find(joined(*target));
      if (found == written.end() || found->second != Kind::kFile) {
        return std::unexpected(refused(name, "links to no earlier file"));
      }
      fs::create_hard_link(destination / found->first, path, ec);
      if (ec) return std::unexpected(refused(name, "cannot be created"));
      written[key] = Kind::kFile;
    } else if (type == AE_IFDIR) {
      fs::create_directory(path, ec);
      if (ec) return std::unexpected(refused(name, "cannot be created"));
      // The owner keeps the right to fill and later remove the folder.
      fs::permissions(path, static_cast<fs::perms>(mode | 0700), ec);
      if (ec) return std::unexpected(refused(name, "cannot be created"));
      written[key] = Kind::kFolder;
    } else if (type == AE_IFREG) {
      if (auto file = write_file(reader, path, mode, name); !file) return file;
      written[key] = Kind::kFile;
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*parts, target)) {
        return std::unexpected(refused(name, "links outside the folder"));
      }
      fs::create_symlink(target, path, ec);
      if (ec) return std::unexpected(refused(name, "cannot be created"));
      written[key] = Kind::kLink;
    } else {
      return std::unexpected(refused(name, "not a folder, a file or a link"));
    }
  }
  return {};
}

}  // namespace orvane::shell::updater
