#include "fetch/programme_scanner.hpp"

#include <algorithm>
#include <cstring>

#include "fetch/xmltv_text.hpp"

namespace orvane::fetch {
namespace {

constexpr std::string_view kName = "programme";
// "<programme" and the byte after it, which decides whether it is one.
constexpr std::size_t kStartLength = 1 + kName.size() + 1;
// "</programme>".
constexpr std::size_t kEndLength = 2 + kName.size() + 1;
// Longer than any programme of a real guide.
constexpr std::size_t kMaxElementBytes = 8 << 20;
// Room the buffer may keep after a large piece; more is given back.
constexpr std::size_t kKeptCapacity = 1 << 20;

std::size_t find_byte(const std::string& text, char byte, std::size_t from) {
  if (from >= text.size()) return std::string::npos;
  const void* found = std::memchr(text.data() + from, byte, text.size() - from);
  return found == nullptr ? std::string::npos
                          : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

void ProgrammeElementScanner::push(std::string_view piece) { buffer_.append(piece); }

std::optional<ProgrammeElement> ProgrammeElementScanner::next() {
  for (;;) {
    if (!in_element_) {
      for (std::size_t at = find_byte(buffer_, '<', from_);; at = find_byte(buffer_, '<', at + 1)) {
        if (at == std::string::npos || at + kStartLength > buffer_.size()) {
          // What is left may begin an element cut short: keep it.
          from_ = at == std::string::npos ? buffer_.size() : at;
          compact(from_);
          return std::nullopt;
        }
        if (name_at(buffer_, at + 1, kName) && !is_name_byte(buffer_[at + 1 + kName.size()])) {
          in_element_ = true;
          element_start_ = at;
          tag_end_ = std::string::npos;
          from_ = at + 1 + kName.size();
          break;
        }
      }
    }
    if (const auto element = element_end()) return element;
    if (buffer_.size() - element_start_ <= kMaxElementBytes) {
      compact(element_start_);
      return std::nullopt;
    }
    // No guide has programmes this long: what began as one is not, and holding on to it would
    // hold the rest of the document.
    in_element_ = false;
    from_ = element_start_ + 1;
  }
}

std::optional<ProgrammeElement> ProgrammeElementScanner::element_end() {
  if (tag_end_ == std::string::npos) {
    tag_end_ = find_byte(buffer_, '>', std::max(from_, no_tag_end_before_));
    if (tag_end_ == std::string::npos) {
      from_ = no_tag_end_before_ = buffer_.size();
      return std::nullopt;
    }
    from_ = tag_end_ + 1;
  }
  for (std::size_t at = find_byte(buffer_, '<', std::max(from_, no_end_before_));;
       at = find_byte(buffer_, '<', at + 1)) {
    if (at == std::string::npos || at + kEndLength > buffer_.size()) {
      from_ = no_end_before_ = at == std::string::npos ? buffer_.size() : at;
      return std::nullopt;
    }
    if (buffer_[at + 1] == '/' && buffer_[at + kEndLength - 1] == '>' &&
        name_at(buffer_, at + 2, kName)) {
      const std::size_t end = at + kEndLength;
      in_element_ = false;
      from_ = end;
      return ProgrammeElement{
          std::string_view(buffer_).substr(element_start_, end - element_start_),
          tag_end_ - element_start_};
    }
  }
}

void ProgrammeElementScanner::compact(std::size_t keep) {
  buffer_.erase(0, keep);
  from_ -= keep;
  no_tag_end_before_ -= std::min(no_tag_end_before_, keep);
  no_end_before_ -= std::min(no_end_before_, keep);
  if (in_element_) {
    element_start_ -= keep;
    if (tag_end_ != std::string::npos) tag_end_ -= keep;
  }
  if (buffer_.capacity() > kKeptCapacity && buffer_.size() < buffer_.capacity() / 4) {
    buffer_.shrink_to_fit();
  }
}

}  // namespace orvane::fetch
