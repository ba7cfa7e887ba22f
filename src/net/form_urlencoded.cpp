/*
 * Converts between form text and ordered name and value pairs. Parsing cuts the raw text first and
 * decodes each part afterwards, so an encoded %26 or %3D stays data instead of acting as a
 * separator.
 */
#include "net/form_urlencoded.hpp"

#include <algorithm>

#include "net/code_points.hpp"
#include "net/percent_encoding.hpp"

namespace orvane::net {

namespace {

std::string decode_form_text(std::string_view text) {
  std::string plus_as_space(text);
  // Plus signs are replaced before percent-decoding, so that %2B still yields a literal plus.
  std::ranges::replace(plus_as_space, '+', ' ');
  return code_points_to_utf8(utf8_to_code_points(percent_decode(plus_as_space)));
}

}  // namespace

std::vector<FormPair> parse_form_urlencoded(std::string_view input) {
  std::vector<FormPair> pairs;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      // Without "=", npos makes substr take the whole piece as the name.
      const std::string_view name = piece.substr(0, equals);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1);
      pairs.emplace_back(decode_form_text(name), decode_form_text(value));
    }
    start = end + 1;
  }
  return pairs;
}

std::string serialize_form_urlencoded(const std::vector<FormPair>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Even a pair of empty strings writes "=", so out is empty only before the first pair.
    if (!out.empty()) out.push_back('&');
    out += percent_encode(name, PercentEncodeSet::form_urlencoded, true);
    out.push_back('=');
    out += percent_encode(value, PercentEncodeSet::form_urlencoded, true);
  }
  return out;
}

}  // namespace orvane::net
