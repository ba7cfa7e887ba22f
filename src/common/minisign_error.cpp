#include "common/minisign_error.hpp"

#include <utility>

namespace orvane::minisign {

std::string_view name(Error error) {
  switch (error) {
    case Error::InvalidEncoding:
      return "InvalidEncoding";
    case Error::UnsupportedAlgorithm:
      return "UnsupportedAlgorithm";
    case Error::UnexpectedKeyId:
      return "UnexpectedKeyId";
    case Error::UnexpectedAlgorithm:
      return "UnexpectedAlgorithm";
    case Error::InvalidSignature:
      return "InvalidSignature";
  }
  std::unreachable();
}

}  // namespace orvane::minisign
