#pragma once

#include <string_view>

namespace orvane::minisign {

// Why a key, a signature or a verification was refused.
enum class Error {
  InvalidEncoding,       // a key or signature text that is not in the minisign format
  UnsupportedAlgorithm,  // a key or signature of an algorithm other than "Ed" or "ED"
  UnexpectedKeyId,       // the signature was made with another key
  UnexpectedAlgorithm,   // a legacy signature over the raw file, which is refused
  InvalidSignature,      // the signature or the global signature does not verify
};

// The error's name as it is reported: "InvalidEncoding", "UnexpectedKeyId", ...
std::string_view name(Error error);

}  // namespace orvane::minisign
