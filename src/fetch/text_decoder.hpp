#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::fetch {

// Decodes text of one encoding into UTF-8 the way a browser's text decoder does: malformed
// bytes become U+FFFD, never an error. Text may come in pieces; the bytes of a character cut
// short by a piece's end wait for the next.
class TextDecoder {
 public:
  // `encoding` is one guide_encoding answers. One this system cannot decode is read as UTF-8.
  explicit TextDecoder(std::string_view encoding);

  void decode(std::string_view bytes, std::string& out);
  // The end of the text: a character cut short becomes U+FFFD; the decoder is ready for the next.
  void end(std::string& out);
  // One whole text.
  std::string decode_whole(std::string_view bytes);

 private:
  enum class Kind { kUtf8, kSingleByte, kUtf16Le, kUtf16Be, kIconv };
  struct IconvClose {
    void operator()(void* descriptor) const;
  };

  void decode_utf8(std::string_view bytes, std::string& out);
  void decode_utf16(std::string_view bytes, std::string& out);
  void decode_iconv(std::string_view bytes, std::string& out);

  Kind kind_ = Kind::kUtf8;
  // The characters of bytes 0x80 to 0xFF, for the single-byte encodings decoded here.
  const std::array<char16_t, 128>* high_half_ = nullptr;
  std::unique_ptr<void, IconvClose> iconv_;
  std::string held_;
};

}  // namespace orvane::fetch
