/*
 * Turns a domain into its ASCII form or refuses it. Pure ASCII input is only lower-cased; anything
 * else goes through the mapping updates and then ICU. Both paths end in the same check for an
 * empty result and forbidden characters.
 */
#include "net/domain_to_ascii.hpp"

#include <unicode/uidna.h>

#include <memory>

#include "net/code_points.hpp"
#include "net/idna_mapping_updates.hpp"

namespace orvane::net {

namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Options of the Standard's call: CheckBidi and CheckJoiners on, nontransitional processing;
// UseSTD3ASCIIRules, CheckHyphens and VerifyDnsLength off (the last two by ignoring their errors).
const UIDNA* uts46() {
  // Opened once, on first use, and kept for the process. If opening fails, the null is kept too:
  // non-ASCII domains are then refused, while ASCII ones still work.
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

std::optional<std::string> run_uts46(std::string_view original) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  const std::string domain = apply_idna_mapping_updates(original);
  std::string out(domain.size() * 4 + 64, '\0');
  // The second pass is for a result that did not fit: ICU then reports the length it needs. A
  // buffer of exactly that size leaves no room for a terminator, which is a warning to ICU and not
  // a failure.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    // Must come before the U_FAILURE test, because an overflow counts as a failure as well.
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

// "%" is refused only here, not in the host set, because the URL Standard lets opaque hosts carry
// percent escapes.
bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // An ASCII domain only needs lower-casing: UTS #46 with these options maps nothing else in ASCII,
  // and labels already in "xn--" form are taken as written, as browsers do.
  std::optional<std::string> result =
      is_ascii(domain) ? std::optional<std::string>(ascii_lowercase(domain)) : run_uts46(domain);
  // Mapping can leave nothing, as with a lone soft hyphen, and the empty-label error is among the
  // ignored ones, so emptiness is tested here.
  if (!result || result->empty()) return std::nullopt;
  // The check runs on the result because mapping can produce forbidden characters: the fullwidth
  // percent sign U+FF05 becomes "%".
  for (const char c : *result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace orvane::net
