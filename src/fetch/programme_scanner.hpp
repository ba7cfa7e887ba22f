#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::fetch {

// One "<programme ...>...</programme>" element as it stands in the document.
struct ProgrammeElement {
  std::string_view bytes;
  // Where its start tag's ">" is.
  std::size_t tag_end;
};

// Finds the programme elements of a document handed over in pieces of any size, in an encoding
// that writes markup as ASCII does: "<programme" in any case and not followed by a name byte,
// its start tag up to the first ">", the element up to the first "</programme>" in any case.
// Between pieces it holds only what an element cut short by a piece's end needs; a "<programme"
// still open after more bytes than any programme has is taken for text, not an element.
class ProgrammeElementScanner {
 public:
  void push(std::string_view piece);
  // The next whole element of what was pushed, valid until the next call; none when the rest
  // waits for more of the document.
  std::optional<ProgrammeElement> next();

 private:
  // The end of the element begun at `element_start_`, when it is in the buffer.
  std::optional<ProgrammeElement> element_end();
  // Drops what is before `keep`.
  void compact(std::size_t keep);

  std::string buffer_;
  // Where the search goes on: no element starts (or, in one, ends) before it.
  std::size_t from_ = 0;
  bool in_element_ = false;
  std::size_t element_start_ = 0;
  std::size_t tag_end_ = std::string::npos;
  // How far the searches for the end of an element have found none: an element that begins
  // later, in one taken for text, has none there either.
  std::size_t no_tag_end_before_ = 0;
  std::size_t no_end_before_ = 0;
};

}  // namespace orvane::fetch
