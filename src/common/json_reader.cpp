#include "common/json_reader.hpp"

#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

namespace orvane::common {
namespace {

// Builds the document from the parser's events. Unlike the library's own builder it appends a
// repeated key as a second member, so readers get to see and refuse it.
class DocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
  bool string(string_t& value) { return add(Json(std::move(value))); }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& key) {
    pending_key_ = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) {
    std::string_view text = failure.what();
    // The library prefixes its messages with "[json.exception.parse_error.101] ".
    if (auto end = text.find("] "); text.starts_with("[json.exception.") && end != text.npos) {
      text.remove_prefix(end + 2);
    }
    error_ = std::string(text);
    return false;
  }

  Json take_root() { return std::move(root_); }
  std::string take_error() { return std::move(error_); }

 private:
  // Places a value where the document is now; answers where it was put.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      auto& items = container.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = container.get_ref<Json::object_t&>();
    // Appended on the underlying sequence: a repeated key stays a member of its own.
    members.Container::emplace_back(std::move(pending_key_), std::move(value));
    return &members.Container::back().second;
  }

  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Json*> open_;
  std::string pending_key_;
  std::string error_;
};

// Shortest digits that read back as the same double, written as the reader's messages have
// always shown them: "1.5", "5.0", "0.001", "1e-7", "1.8446744073709552e19".
std::string format_float(double value) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string sign;
  if (text.starts_with('-')) {
    sign = "-";
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponent_text = text.substr(e + 1);
  if (exponent_text.starts_with('+')) exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  std::string out = sign;
  if (point >= length && point <= 16) {
    out += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(point - 1);
  }
  return out;
}

void append_escaped_code_point(std::string& out, unsigned code_point) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", code_point);
  out += buffer;
}

// Characters the messages show escaped rather than as themselves: controls, invisible format
// characters, combining marks (which would attach to the quote) and private-use characters.
bool shown_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || (c >= 0x300 && c <= 0x36f) ||
         (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
         (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xe000 && c <= 0xf8ff);
}

// Decodes the code point that starts at text[i] (the parser only admits valid UTF-8) and
// answers it with its length in bytes.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7f >> length);
  for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
  }
  return {c, length};
}

// A text quoted and escaped the way the messages show it: "a\"b\n".
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = decode_utf8(text, i);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (shown_escaped(c)) {
          append_escaped_code_point(out, static_cast<unsigned>(c));
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  out += "\"";
  return out;
}

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text) {
  DocumentBuilder builder;
  if (!Json::sax_parse(text, &builder)) return std::unexpected(builder.take_error());
  return builder.take_root();
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quote(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

std::optional<std::string_view> repeated_key(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  const auto& members = object.get_ref<const Json::object_t&>();
  for (auto it = members.begin(); it != members.end(); ++it) {
    for (auto later = std::next(it); later != members.end(); ++later) {
      if (later->first == it->first) return std::string_view(it->first);
    }
  }
  return std::nullopt;
}

std::expected<std::string, std::string> JsonReader<std::string>::read(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, kExpected));
  return value.get<std::string>();
}

std::expected<bool, std::string> JsonReader<bool>::read(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, kExpected));
  return value.get<bool>();
}

std::expected<std::uint64_t, std::string> JsonReader<std::uint64_t>::read(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Values built in code rather than parsed hold non-negative integers as signed ones.
  if (value.is_number_integer()) {
    if (value.get<std::int64_t>() >= 0)
      return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::unexpected(invalid_value(value, kExpected));
  }
  return std::unexpected(invalid_type(value, kExpected));
}

std::expected<std::int64_t, std::string> JsonReader<std::int64_t>::read(const Json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(invalid_value(value, kExpected));
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::unexpected(invalid_type(value, kExpected));
}

std::expected<double, std::string> JsonReader<double>::read(const Json& value) {
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  if (value.is_number_float()) return value.get<double>();
  return std::unexpected(invalid_type(value, kExpected));
}

}  // namespace orvane::common
