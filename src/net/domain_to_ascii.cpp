#include "net/domain_to_ascii.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "net/code_points.hpp"

namespace orvane::net {

namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Options of the Standard's call: CheckBidi and CheckJoiners on, nontransitional processing;
// UseSTD3ASCIIRules, CheckHyphens and VerifyDnsLength off (the last two by ignoring their errors).
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return instance.get();
}

constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ICU 72 carries the UTS #46 mapping table of Unicode 15.0. Later tables map these code points,
// which the older one disallows or maps otherwise; browsers follow the later tables, so they are
// applied before ICU sees the text. An entry of zero means the code point is ignored.
struct MappingUpdate {
  char32_t from;
  char32_t to;
};
constexpr MappingUpdate kMappingUpdates[] = {
    {0x04C0, 0x04CF},  // CYRILLIC LETTER PALOCHKA, to its small letter
    {0x180E, 0},       // MONGOLIAN VOWEL SEPARATOR
    {0x1E9E, 0x00DF},  // LATIN CAPITAL LETTER SHARP S, to sharp s instead of "ss"
    {0x2183, 0x2184},  // ROMAN NUMERAL REVERSED ONE HUNDRED, to its small letter
    {0x206A, 0},       // the deprecated format controls U+206A..U+206F
    {0x206B, 0},      {0x206C, 0},       {0x206D, 0}, {0x206E, 0},
    {0x206F, 0},      {0x2F868, 0x36FC},  // CJK COMPATIBILITY IDEOGRAPH-2F868, to its canonical
                                          // decomposition
};

std::string apply_mapping_updates(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (const char32_t c : utf8_to_code_points(domain)) {
    const auto* update = std::ranges::find(kMappingUpdates, c, &MappingUpdate::from);
    if (update == std::end(kMappingUpdates)) {
      append_utf8(out, c);
    } else if (update->to != 0) {
      append_utf8(out, update->to);
    }
  }
  return out;
}

std::optional<std::string> run_uts46(std::string_view original) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  const std::string domain = apply_mapping_updates(original);
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // An ASCII domain only needs lower-casing: UTS #46 with these options maps nothing else in ASCII,
  // and labels already in "xn--" form are taken as written, as browsers do.
  std::optional<std::string> result =
      is_ascii(domain) ? std::optional<std::string>(ascii_lowercase(domain)) : run_uts46(domain);
  if (!result || result->empty()) return std::nullopt;
  for (const char c : *result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace orvane::net
