/*
 * Parses, prints and compares versions of the form major.minor.patch with an optional pre-release
 * and build metadata. The parser takes the build metadata off first, then the pre-release, until
 * only the three numbers remain, and each refusal quotes the whole input. Comparison relies on
 * checks the parser has made, such as the ban on leading zeros in numeric identifiers.
 */
#include "common/semantic_version.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <ranges>
#include <tuple>

namespace orvane::common {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits only, no leading zero unless it is "0".
std::optional<std::uint64_t> parse_number(std::string_view text) {
  // The emptiness check is needed because all_of is true for an empty range.
  if (text.empty() || !std::ranges::all_of(text, is_digit)) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number above the 64-bit range makes from_chars report an error, so it is refused rather than
  // wrapped.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated non-empty identifiers; numeric pre-release identifiers have no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  // Splitting keeps empty pieces, so `a..b` yields `a`, an empty identifier and `b`, and is
  // refused.
  for (const auto part : text | std::views::split('.')) {
    const std::string_view identifier(part.begin(), part.end());
    if (identifier.empty() || !std::ranges::all_of(identifier, is_identifier_char)) return false;
    // With the flag set `01` is refused, while `0` and `0a` pass; build metadata is checked
    // without it, so `001` is fine there.
    if (numeric_without_leading_zero && std::ranges::all_of(identifier, is_digit) &&
        identifier.size() > 1 && identifier.front() == '0') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  const auto invalid = [&] {
    return std::unexpected("invalid semantic version \"" + std::string(text) + "\"");
  };
  SemanticVersion version;
  std::string_view rest = text;
  // The plus sign is looked for first because build metadata may contain hyphens: in `1.2.3+a-b`
  // the hyphen does not start a pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build_metadata = rest.substr(plus + 1);
    if (!valid_identifiers(version.build_metadata, false)) return invalid();
    rest = rest.substr(0, plus);
  }
  // Only the first hyphen separates, so `1.2.3-a-b` has the pre-release `a-b`.
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre_release = rest.substr(dash + 1);
    if (!valid_identifiers(version.pre_release, true)) return invalid();
    rest = rest.substr(0, dash);
  }
  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  std::size_t count = 0;
  for (const auto part : rest | std::views::split('.')) {
    // A fourth piece is refused before it could be written past the end of `parts`; too few pieces
    // are caught after the loop.
    if (count == 3) return invalid();
    const auto number = parse_number(std::string_view(part.begin(), part.end()));
    if (!number) return invalid();
    *parts[count++] = *number;
  }
  if (count != 3) return invalid();
  return version;
}

std::string to_string(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build_metadata.empty()) text += "+" + version.build_metadata;
  return text;
}

int compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  const auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (const int core =
          sign(std::tie(a.major, a.minor, a.patch), std::tie(b.major, b.minor, b.patch));
      core != 0) {
    return core;
  }
  // A release ranks above its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // True sorts above false: a release against `rc.1` gives 1, and two releases give 0.
    return sign(a.pre_release.empty(), b.pre_release.empty());
  }
  auto left = a.pre_release | std::views::split('.');
  auto right = b.pre_release | std::views::split('.');
  auto l = left.begin();
  auto r = right.begin();
  for (; l != left.end() && r != right.end(); ++l, ++r) {
    const std::string_view x((*l).begin(), (*l).end());
    const std::string_view y((*r).begin(), (*r).end());
    // Numeric identifiers stay text, so they may exceed 64 bits; `2` against `11` is decided by
    // the lengths 1 and 2.
    const bool x_numeric = std::ranges::all_of(x, is_digit);
    const bool y_numeric = std::ranges::all_of(y, is_digit);
    int order = 0;
    if (x_numeric && y_numeric) {
      // Parsed versions carry no leading zeros, so the longer number is the larger.
      order = x.size() != y.size() ? sign(x.size(), y.size()) : sign(x, y);
    } else if (x_numeric != y_numeric) {
      order = x_numeric ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else {
      // Compares by character code, so upper-case letters rank below lower-case ones.
      order = sign(x, y);
    }
    if (order != 0) return order;
  }
  // All shared identifiers were equal, so the side with some left is newer: `alpha.1` ranks above
  // `alpha`.
  return sign(l != left.end(), r != right.end());
}

}  // namespace orvane::common
