/*
 * Writes an errno value as one line with its number, a kind name and the system's message, the
 * form in which file errors reach the user.
 */
#include "sigwarden/os_error.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

namespace orvane::sigwarden {
namespace {

// The kinds of the errors that opening and reading a file can meet; the rest are uncategorised.
std::string_view kind_of(int code) {
  // On Linux EWOULDBLOCK and EAGAIN are the same number, so one case serves both.
  switch (code) {
    case ENOENT:
      return "NotFound";
    case EACCES:
    case EPERM:
      return "PermissionDenied";
    case EISDIR:
      return "IsADirectory";
    case ENOTDIR:
      return "NotADirectory";
    case ELOOP:
      return "FilesystemLoop";
    case ENAMETOOLONG:
      return "InvalidFilename";
    case EINTR:
      return "Interrupted";
    case ENOMEM:
      return "OutOfMemory";
    case EFBIG:
      return "FileTooLarge";
    case EBUSY:
      return "ResourceBusy";
    case EINVAL:
      return "InvalidInput";
    case EWOULDBLOCK:
      return "WouldBlock";
    default:
      return "Uncategorized";
  }
}

}  // namespace

std::string describe_os_error(int code) {
  // Code 13 gives `Os { code: 13, kind: PermissionDenied, message: "Permission denied" }`; a code
  // without a case, such as EIO, keeps its number and message under Uncategorized.
  return "Os { code: " + std::to_string(code) + ", kind: " + std::string(kind_of(code)) +
         ", message: \"" + std::generic_category().message(code) + "\" }";
}

}  // namespace orvane::sigwarden
