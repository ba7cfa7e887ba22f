/*
 * Turns text of one named encoding into UTF-8, appending to the caller's string. The constructor
 * picks a way of decoding, decode() dispatches on it for each piece, and end() closes the text.
 * The UTF-8, UTF-16 and iconv ways share `held_`, the bytes of a character cut by a piece's end:
 * they put it in front of the next piece and keep a new tail if there is one. Held bytes and
 * iconv's shift state belong to one text, so end() must come between two texts; decode_whole makes
 * both calls.
 */
#include "fetch/text_decoder.hpp"

#include <iconv.h>

#include <cerrno>
#include <utility>

#include "fetch/lossy_utf8.hpp"
#include "net/code_points.hpp"

namespace orvane::fetch {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// windows-1252 as browsers decode it, which is also what they make of "iso-8859-1" and
// "us-ascii": the five bytes the code page leaves free stand for the C1 controls.
constexpr std::array<char16_t, 128> kWindows1252 = [] {
  std::array<char16_t, 128> table{};
  constexpr std::array<char16_t, 32> kC1{
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (std::size_t i = 0; i < 128; ++i) {
    // Byte 0x80 is index 0 and gives U+20AC; byte 0xE9 is index 0x69, past the C1 part, and gives
    // its own value, U+00E9.
    table[i] = i < 32 ? kC1[i] : static_cast<char16_t>(0x80 + i);
  }
  return table;
}();

// The high bytes go to the private use area with their low eight bits unchanged: 0x80 becomes
// U+F780 and 0xFF becomes U+F7FF, so the byte can be had back from the character.
constexpr std::array<char16_t, 128> kUserDefined = [] {
  std::array<char16_t, 128> table{};
  for (std::size_t i = 0; i < 128; ++i) table[i] = static_cast<char16_t>(0xF780 + i);
  return table;
}();

// glibc's names for the encodings it decodes here, closest to what browsers make of them:
// browsers decode "gbk" as gb18030, "big5" with the Hong Kong additions, "shift_jis" as Windows'
// code page and "euc-kr" as its extension.
constexpr std::array<std::pair<std::string_view, const char*>, 34> kIconvNames{{
    {"ibm866", "IBM866"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    {"macintosh", "MACINTOSH"},
    {"windows-874", "WINDOWS-874"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"gbk", "GB18030"},
    {"gb18030", "GB18030"},
    {"big5", "BIG5-HKSCS"},
    {"euc-jp", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"shift_jis", "WINDOWS-31J"},
    {"euc-kr", "UHC"},
}};

// The comparison is exact, so `encoding` has to be in lower case. Null tells the constructor to
// stay with UTF-8.
const char* iconv_name(std::string_view encoding) {
  for (const auto& [name, glibc] : kIconvNames) {
    if (name == encoding) return glibc;
  }
  return nullptr;
}

// How many bytes at the end of `bytes` begin a UTF-8 sequence that the next piece may complete.
std::size_t unfinished_utf8(std::string_view bytes) {
  // Three bytes back is far enough: a sequence has at most four, so one that began earlier is
  // already whole. For a text ending in E2 82, the first step sees a continuation byte, the second
  // a lead of length 3 with 2 bytes present, and the answer is 2.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (c < 0x80) return 0;
    if (c < 0xC0) continue;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // A sequence that is all there, such as C3 A9 (back 2, length 2), is not held.
    return back < length ? back : 0;
  }
  return 0;
}

}  // namespace

// unique_ptr calls this for any pointer but null, and iconv_open reports failure with -1, not
// null; that is why the constructor checks before it stores the descriptor.
void TextDecoder::IconvClose::operator()(void* descriptor) const {
  iconv_close(static_cast<iconv_t>(descriptor));
}

TextDecoder::TextDecoder(std::string_view encoding) {
  if (encoding == "windows-1252" || encoding == "x-user-defined") {
    kind_ = Kind::kSingleByte;
    high_half_ = encoding == "windows-1252" ? &kWindows1252 : &kUserDefined;
  } else if (encoding == "utf-16le") {
    kind_ = Kind::kUtf16Le;
  } else if (encoding == "utf-16be") {
    kind_ = Kind::kUtf16Be;
  } else if (const char* name = iconv_name(encoding)) {
    const iconv_t descriptor = iconv_open("UTF-8", name);
    if (descriptor != reinterpret_cast<iconv_t>(-1)) {
      // Set only once the descriptor is open, so kIconv implies a usable `iconv_`; otherwise
      // `kind_` keeps its default, kUtf8.
      kind_ = Kind::kIconv;
      iconv_.reset(descriptor);
    }
  }
}

void TextDecoder::decode(std::string_view bytes, std::string& out) {
  switch (kind_) {
    case Kind::kUtf8:
      decode_utf8(bytes, out);
      break;
    case Kind::kSingleByte:
      for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
          out += c;
        } else {
          // `high_half_` is set together with kSingleByte, and the byte is at least 0x80 here, so
          // the index runs from 0 to 127.
          net::append_utf8(out, (*high_half_)[byte - 0x80]);
        }
      }
      break;
    case Kind::kUtf16Le:
    case Kind::kUtf16Be:
      decode_utf16(bytes, out);
      break;
    case Kind::kIconv:
      decode_iconv(bytes, out);
      break;
  }
}

void TextDecoder::end(std::string& out) {
  // One U+FFFD stands for the whole cut character, however many of its bytes were held.
  if (!held_.empty()) out += kReplacement;
  held_.clear();
  // With null buffers iconv returns to its initial shift state. Without this, an escape sequence
  // of a stateful encoding such as ISO-2022-JP would still be in force for the next text.
  if (kind_ == Kind::kIconv)
    iconv(static_cast<iconv_t>(iconv_.get()), nullptr, nullptr, nullptr, nullptr);
}

std::string TextDecoder::decode_whole(std::string_view bytes) {
  std::string out;
  decode(bytes, out);
  end(out);
  return out;
}

void TextDecoder::decode_utf8(std::string_view bytes, std::string& out) {
  std::string text = std::move(held_);
  text.append(bytes);
  const std::size_t unfinished = unfinished_utf8(text);
  // The tail is copied before the resize cuts it off. Otherwise the lossy decoder would replace a
  // character that the next piece completes.
  held_.assign(text, text.size() - unfinished);
  text.resize(text.size() - unfinished);
  out += decode_utf8_lossy(std::move(text));
}

void TextDecoder::decode_utf16(std::string_view bytes, std::string& out) {
  // Declared outside the block because `bytes` may view it until the function returns.
  std::string joined;
  if (!held_.empty()) {
    joined = std::move(held_) + std::string(bytes);
    held_.clear();
    bytes = joined;
  }
  const bool little = kind_ == Kind::kUtf16Le;
  const auto unit_at = [&](std::size_t at) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return little ? (second << 8 | first) : (first << 8 | second);
  };
  std::size_t at = 0;
  // Each round takes one unit or one pair. What stays over is at most three bytes: a high half, an
  // odd byte, or both.
  while (at + 2 <= bytes.size()) {
    const char32_t unit = unit_at(at);
    if (unit < 0xD800 || unit > 0xDFFF) {
      net::append_utf8(out, unit);
      at += 2;
    } else if (unit >= 0xDC00) {
      // A low half with no high half before it.
      out += kReplacement;
      at += 2;
    } else if (at + 4 > bytes.size()) {
      break;  // the low half may come with the next piece
    } else if (const char32_t low = unit_at(at + 2); low >= 0xDC00 && low <= 0xDFFF) {
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      net::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      at += 4;
    } else {
      out += kReplacement;
      // Only the high half is passed over; the unit after it is read on its own, so an ordinary
      // character there is not lost.
      at += 2;
    }
  }
  held_.assign(bytes.substr(at));
}

void TextDecoder::decode_iconv(std::string_view bytes, std::string& out) {
  std::string joined;
  if (!held_.empty()) {
    joined = std::move(held_) + std::string(bytes);
    held_.clear();
    bytes = joined;
  }
  const auto descriptor = static_cast<iconv_t>(iconv_.get());
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    const std::size_t before = out.size();
    // A guess at the space needed, not a limit: when it is too small, iconv answers E2BIG and the
    // loop goes round again with new room.
    const std::size_t room = in_left * 4 + 16;
    out.resize(before + room);
    char* written = out.data() + before;
    std::size_t out_left = room;
    const std::size_t result = iconv(descriptor, &in, &in_left, &written, &out_left);
    // Saved at once, since the resize below may allocate and change errno.
    const int error = errno;
    // Cut to what was written on failure too: iconv keeps what it converted before the byte it
    // stopped at.
    out.resize(before + (room - out_left));
    if (result != static_cast<std::size_t>(-1)) break;
    // iconv has moved `in` and `in_left` past what it converted, so nothing is decoded twice.
    if (error == E2BIG) continue;
    if (error == EINVAL) {
      held_.assign(in, in_left);  // a character cut short by the piece's end
      break;
    }
    // Any other error is a malformed sequence: one byte is replaced and decoding tries again at
    // the next, which also guarantees the loop ends.
    out += kReplacement;
    ++in;
    --in_left;
  }
}

}  // namespace orvane::fetch
