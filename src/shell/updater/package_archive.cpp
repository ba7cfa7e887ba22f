/*
 * Unpacks a gzip-compressed tar package into a folder and refuses entries that would land or lead
 * outside it. unpack_package reads the entries in order, splits each path into components and
 * compares it with a record of what was written so far before it creates anything. That record,
 * not the file system, decides whether a parent is a real folder and where a link leads, so it
 * must be updated with each entry made; it knows nothing of what the destination held before. The
 * first error ends the work, and entries already unpacked stay in the destination.
 */
#include "shell/updater/package_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ranges>
#include <string_view>
#include <vector>

#include "common/file_descriptor.hpp"

namespace orvane::shell::updater {
namespace {

namespace fs = std::filesystem;

// Frees the reader on every return path; the descriptor it reads from stays open and remains the
// caller's.
struct ReaderFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

// A hard link is recorded as kFile, being one more name for a file already written.
enum class Kind { kFolder, kFile, kLink };

std::string refused(std::string_view path, std::string_view why) {
  return "the update package's entry \"" + std::string(path) + "\" is refused: " + std::string(why);
}

// The entry's path as components below the install folder; empty for the folder itself.
std::expected<std::vector<std::string>, std::string> components_of(std::string_view path) {
  if (path.starts_with('/')) return std::unexpected(refused(path, "absolute path"));
  std::vector<std::string> parts;
  // Empty pieces and "." are dropped, so "./bin//app" becomes {bin, app} and "./" becomes nothing.
  // A ".." is refused even where it would stay inside, as in "a/../b", so that each path has a
  // single spelling as a key.
  for (const auto piece : path | std::views::split('/')) {
    const std::string_view part(piece.begin(), piece.end());
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::unexpected(refused(path, "leaves the folder"));
    parts.emplace_back(part);
  }
  return parts;
}

// Makes the key under which an entry is recorded: {bin, app} gives "bin/app".
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : "/") + part;
  return text;
}

// Unlike components_of, this keeps "..", since a link's target may climb as long as it stays
// inside; link_stays_inside judges that.
std::vector<std::string> pieces_of(std::string_view path) {
  std::vector<std::string> pieces;
  for (const auto piece : path | std::views::split('/')) {
    const std::string_view part(piece.begin(), piece.end());
    if (!part.empty() && part != ".") pieces.emplace_back(part);
  }
  return pieces;
}

// What has been written so far, by the path below the folder; a link keeps its target.
struct Written {
  Kind kind;
  std::string link_target;
};
using WrittenEntries = std::map<std::string, Written>;

// Whether a symbolic link at `parts` to `target` resolves inside the folder, following the
// archive's own links as the file system will. Past a name the archive has not written yet
// nothing is known of what it will be, so a ".." there is refused.
bool link_stays_inside(const std::vector<std::string>& parts, std::string_view target,
                       const WrittenEntries& written) {
  constexpr int kMostLinksFollowed = 40;  // as the kernel's own bound
  if (target.empty() || target.starts_with('/')) return false;
  // A relative target resolves from the folder that holds the link, so the link's own name is left
  // out.
  std::vector<std::string> at(parts.begin(), parts.end() - 1);
  std::vector<std::string> rest = pieces_of(target);
  // Reversed so that the next piece is at the back, where the pieces of a followed link can be put
  // ahead of the rest.
  std::ranges::reverse(rest);
  bool known = true;
  int followed = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.back());
    rest.pop_back();
    if (part == "..") {
      // An empty `at` is the install folder itself, and a step up would leave it. For a link lib/a
      // to "../../x" the walk starts at {lib}, the first ".." empties it and the second is
      // refused.
      if (!known || at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    if (!known) continue;
    const auto found = written.find(joined(at));
    if (found == written.end()) {
      known = false;
    } else if (found->second.kind == Kind::kLink) {
      // Links can form a circle: with a -> b and b -> a written, a third link to a would be
      // followed without end.
      if (++followed > kMostLinksFollowed) return false;
      // The link's name gives way to its target's pieces: with lib/cur -> v2, the path lib/cur/x
      // goes on as lib/v2/x. The recorded target is relative, having passed this same check.
      at.pop_back();
      const auto target_pieces = pieces_of(found->second.link_target);
      rest.insert(rest.end(), target_pieces.rbegin(), target_pieces.rend());
    } else if (found->second.kind == Kind::kFile && !rest.empty()) {
      // Nothing can lie beneath a file, so it may only be the last piece.
      return false;
    }
  }
  return true;
}

using common::FileDescriptor;

std::string unpacks_too_much(std::uint64_t limit) {
  return "the update package unpacks to more than " + std::to_string(limit) + " bytes";
}

// Takes what the file holds from `room`, the bytes the package may still unpack to.
std::expected<void, std::string> write_file(archive* reader, const fs::path& path, mode_t mode,
                                            std::string_view name, std::uint64_t& room,
                                            std::uint64_t limit) {
  // O_EXCL makes an existing name, a link included, an error instead of something to write
  // through. Only the owner has access until the final mode is set.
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
    // Counts unpacked bytes, as a small gzip file can hold far more than its own size. `room` is
    // shared by all files: with a limit of 100 and 80 already used, a block of 30 is refused
    // before it is written.
    if (static_cast<std::uint64_t>(size) > room) {
      return std::unexpected(unpacks_too_much(limit));
    }
    room -= static_cast<std::uint64_t>(size);
    // write() may take only part of the block, so the remainder is offered again from `done`.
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

std::expected<void, std::string> unpack_package(int archive_file, const fs::path& destination,
                                                UnpackLimits limits) {
  const std::unique_ptr<archive, ReaderFree> owner(archive_read_new());
  archive* const reader = owner.get();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  // The descriptor may stand at any position, so reading starts over from the beginning.
  if (::lseek(archive_file, 0, SEEK_SET) != 0 ||
      archive_read_open_fd(reader, archive_file, 1 << 16) != ARCHIVE_OK) {
    return std::unexpected("the update package cannot be read: " +
                           std::string(archive_error_string(reader)));
  }

  WrittenEntries written;
  std::uint64_t entries = 0;
  std::uint64_t room = limits.bytes;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    // Even a libarchive warning ends the work, since its status is not ARCHIVE_OK.
    if (status != ARCHIVE_OK) {
      return std::unexpected("the update package cannot be read: " +
                             std::string(archive_error_string(reader)));
    }
    // Every header counts, including folders and empty files, which the byte limit would not
    // notice.
    if (++entries > limits.entries) {
      return std::unexpected("the update package has more than " + std::to_string(limits.entries) +
                             " entries");
    }
    const char* raw_path = archive_entry_pathname(entry);
    // A missing path becomes an empty name, which is accepted below only for a folder and then
    // writes nothing.
    const std::string_view name = raw_path ? raw_path : "";
    auto parts = components_of(name);
    if (!parts) return std::unexpected(parts.error());
    const auto type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (parts->empty()) {
      if (type == AE_IFDIR && !hardlink) continue;  // the install folder itself
      return std::unexpected(refused(name, "not a folder"));
    }
    // Visits the parents from the top down: for a/b/c these are a and a/b.
    for (std::size_t n = 1; n < parts->size(); ++n) {
      // Folders made for an entry count as written, so that a link resolves through them and
      // nothing later takes their place.
      const auto [parent, made] =
          written.try_emplace(joined({parts->begin(), parts->begin() + n}), Kind::kFolder);
      if (!made && parent->second.kind != Kind::kFolder) {
        return std::unexpected(refused(name, "lies beneath a link or a file"));
      }
    }
    const std::string key = joined(*parts);
    const auto earlier = written.find(key);
    // Only a folder may appear again, so an archive can list it after its contents; the later
    // entry then sets its permissions.
    if (earlier != written.end() && !(earlier->second.kind == Kind::kFolder && type == AE_IFDIR)) {
      return std::unexpected(refused(name, "repeats an earlier entry"));
    }

    const fs::path path = destination / key;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(refused(name, "cannot be created"));
    // Keeps just the read, write and execute bits: 04755 becomes 0755, which drops set-user-id.
    const mode_t mode = archive_entry_perm(entry) & 0777;

    if (hardlink) {
      // A hard link names its target from the top of the archive, not from the link's own folder,
      // so it is split like an entry's path.
      auto target = components_of(hardlink);
      if (!target) return std::unexpected(refused(name, "links outside the folder"));
      const auto found = written.find(joined(*target));
      if (found == written.end() || found->second.kind != Kind::kFile) {
        return std::unexpected(refused(name, "links to no earlier file"));
      }
      fs::create_hard_link(destination / found->first, path, ec);
      if (ec) return std::unexpected(refused(name, "cannot be created"));
      written[key] = {Kind::kFile, {}};
    } else if (type == AE_IFDIR) {
      fs::create_directory(path, ec);
      if (ec) return std::unexpected(refused(name, "cannot be created"));
      // The owner keeps the right to fill and later remove the folder.
      fs::permissions(path, static_cast<fs::perms>(mode | 0700), ec);
      if (ec) return std::unexpected(refused(name, "cannot be created"));
      written[key] = {Kind::kFolder, {}};
    } else if (type == AE_IFREG) {
      if (auto file = write_file(reader, path, mode, name, room, limits.bytes); !file) return file;
      written[key] = {Kind::kFile, {}};
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      // Checked before the link exists, against the same text that is then stored in it, so the
      // file system follows the target that was judged.
      if (!target || !link_stays_inside(*parts, target, written)) {
        return std::unexpected(refused(name, "links outside the folder"));
      }
      fs::create_symlink(target, path, ec);
      if (ec) return std::unexpected(refused(name, "cannot be created"));
      written[key] = {Kind::kLink, target};
    } else {
      // Devices, pipes and sockets end up here.
      return std::unexpected(refused(name, "not a folder, a file or a link"));
    }
  }
  return {};
}

}  // namespace orvane::shell::updater
