/*
 * Runs the URL Standard's state machine over one input and writes the result into a Url that the
 * caller owns. run_url_parser strips tabs and newlines, then Parser::run feeds one code point at a
 * time, and kEof after the last, to step_for, which picks the handler of the current state.
 * Handlers collect text in buffer_, move finished parts into url_, choose the next state and step
 * pointer_ back when a code point must be read again. With a state override the run starts in that
 * state on the record it is handed. After a failure the record may hold partial changes.
 */
#include "net/url_parser.hpp"

#include <string>

#include "net/code_points.hpp"
#include "net/percent_encoding.hpp"

namespace orvane::net::detail {

namespace {

// Lies above the highest code point, 0x10FFFF, so it cannot be mistaken for input.
constexpr char32_t kEof = 0xFFFFFFFF;

bool is_special_scheme(std::string_view scheme) { return default_port(scheme) || scheme == "file"; }

bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The letter pair has to be a whole segment: "C|" and "C:/x" count, while "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || (s.size() == 3 && ascii_lowercase(s) == "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  // The accepted spellings run from ".." with 2 bytes to "%2e%2e" with 6, so other lengths skip
  // the lowercase copy.
  if (s.size() < 2 || s.size() > 6) return false;
  const std::string lower = ascii_lowercase(s);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "bü" is 62 C3 BC, which gives
// 2.
std::size_t code_point_count(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Needs a list path and throws std::bad_variant_access on an opaque one. A new Url qualifies,
// since the list is the variant's first alternative.
std::vector<std::string>& segments(Url& url) {
  return std::get<std::vector<std::string>>(url.path);
}

// Drops the last segment, for ".." and for relative references. A file path made of a drive letter
// alone stays, so ".." cannot climb above "C:", and an empty path stays empty.
void shorten_path(Url& url) {
  auto& path = segments(url);
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
    return;
  }
  if (!path.empty()) path.pop_back();
}

// Decoding to code points lets the parser step back and forth by index without splitting a UTF-8
// sequence.
std::u32string without_tabs_and_newlines(std::string_view input) {
  std::u32string out = utf8_to_code_points(input);
  std::erase_if(out, [](char32_t c) { return c == '\t' || c == '\n' || c == '\r'; });
  return out;
}

// Holds the state of a single parse. The record is kept by reference and the base by pointer, so
// both must outlive the object. run resets only pointer_, not the state, buffer or flags, so an
// object serves one run.
class Parser {
 public:
  // special_ starts from the scheme already in `url`, because a run with an override may never
  // pass through the scheme state.
  Parser(std::u32string input, const Url* base, Url& url, std::optional<ParserState> state_override)
      : input_(std::move(input)),
        base_(base),
        url_(url),
        override_(state_override),
        state_(state_override.value_or(ParserState::scheme_start)),
        special_(is_special_scheme(url.scheme)) {}

  // Answers false only on failure. The extra round at kEof is needed because path, query, host and
  // others store their last buffer there.
  bool run() {
    // A handler's --pointer_ is cancelled by this ++, so the same code point is read again in the
    // new state.
    for (pointer_ = 0;; ++pointer_) {
      const Step step = step_for(at(pointer_));
      if (step != Step::next) return step == Step::done;
      // A state that steps back from the end sees the end once more on the next round.
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return true;
    }
  }

 private:
  // next goes on with the following code point. done ends the run early with success, and the
  // handlers answer it only under an override.
  enum class Step { next, done, failure };

  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? input_[static_cast<std::size_t>(i)]
               : kEof;
  }
  // Starts after the current code point, whereas from_pointer includes it. Both are empty at the
  // end of the input.
  std::u32string_view remaining() const {
    const std::size_t from = static_cast<std::size_t>(pointer_ + 1);
    return from < input_.size() ? std::u32string_view(input_).substr(from) : std::u32string_view{};
  }
  std::u32string_view from_pointer() const {
    const auto from = static_cast<std::size_t>(pointer_);
    return from < input_.size() ? std::u32string_view(input_).substr(from) : std::u32string_view{};
  }
  bool special() const { return special_; }
  // Scheme changes in the parser go through here, which keeps special_ in step with url_.scheme.
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }
  bool is_path_end(char32_t c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  Step step_for(char32_t c) {
    switch (state_) {
      case ParserState::scheme_start:
        return scheme_start(c);
      case ParserState::scheme:
        return scheme(c);
      case ParserState::no_scheme:
        return no_scheme(c);
      case ParserState::special_relative_or_authority:
        if (c == '/' && remaining().starts_with(U'/')) {
          state_ = ParserState::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = ParserState::relative;
          --pointer_;
        }
        return Step::next;
      case ParserState::path_or_authority:
        if (c == '/') {
          state_ = ParserState::authority;
        } else {
          state_ = ParserState::path;
          --pointer_;
        }
        return Step::next;
      case ParserState::relative:
        return relative(c);
      case ParserState::relative_slash:
        return relative_slash(c);
      case ParserState::special_authority_slashes:
        state_ = ParserState::special_authority_ignore_slashes;
        if (c == '/' && remaining().starts_with(U'/')) {
          ++pointer_;
        } else {
          --pointer_;
        }
        return Step::next;
      case ParserState::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state_ = ParserState::authority;
          --pointer_;
        }
        return Step::next;
      case ParserState::authority:
        return authority(c);
      case ParserState::host:
      case ParserState::hostname:
        return host(c);
      case ParserState::port:
        return port(c);
      case ParserState::file:
        return file(c);
      case ParserState::file_slash:
        return file_slash(c);
      case ParserState::file_host:
        return file_host(c);
      case ParserState::path_start:
        return path_start(c);
      case ParserState::path:
        return path(c);
      case ParserState::opaque_path:
        return opaque_path(c);
      case ParserState::query:
        return query(c);
      case ParserState::fragment:
        // The optional must hold a value here. Each transition to this state sets it to an empty
        // string first, and a run that starts here by override relies on its caller for that.
        if (c != kEof) {
          append_percent_encoded(*url_.fragment, c, PercentEncodeSet::fragment);
        }
        return Step::next;
    }
    return Step::failure;
  }

  Step scheme_start(char32_t c) {
    if (is_ascii_alpha(c)) {
      buffer_.push_back(static_cast<char>(ascii_lower(c)));
      state_ = ParserState::scheme;
    } else if (!override_) {
      // Without a leading letter there is no scheme, so the same code point is read again as the
      // start of a relative reference.
      state_ = ParserState::no_scheme;
      --pointer_;
    } else {
      return Step::failure;
    }
    return Step::next;
  }

  Step scheme(char32_t c) {
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
      buffer_.push_back(static_cast<char>(ascii_lower(c)));
      return Step::next;
    }
    if (c == ':') {
      // A scheme the record cannot carry ends the run with success and leaves url_ as it was.
      // Special and other schemes do not change into each other, file accepts neither credentials
      // nor a port, and a file URL with an empty host keeps its scheme.
      if (override_) {
        if (special() != is_special_scheme(buffer_)) return Step::done;
        if ((url_.includes_credentials() || url_.port) && buffer_ == "file") return Step::done;
        if (url_.scheme == "file" && url_.host && std::holds_alternative<EmptyHost>(*url_.host)) {
          return Step::done;
        }
      }
      set_scheme(buffer_);
      if (override_) {
        if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
        return Step::done;
      }
      buffer_.clear();
      if (url_.scheme == "file") {
        state_ = ParserState::file;
      } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
        state_ = ParserState::special_relative_or_authority;
      } else if (special()) {
        state_ = ParserState::special_authority_slashes;
      } else if (remaining().starts_with(U'/')) {
        state_ = ParserState::path_or_authority;
        ++pointer_;
      } else {
        // Switches the variant from the list to text, which opaque_path requires.
        url_.path = std::string{};
        state_ = ParserState::opaque_path;
      }
      return Step::next;
    }
    if (!override_) {
      buffer_.clear();
      state_ = ParserState::no_scheme;
      // Text such as "a/b" looks like a scheme up to the slash. The ++ in run turns -1 into 0, so
      // the whole input is read again.
      pointer_ = -1;
      return Step::next;
    }
    return Step::failure;
  }

  Step no_scheme(char32_t c) {
    // Against a base with an opaque path, such as "data:,x", only a reference that starts with "#"
    // can be resolved.
    if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) return Step::failure;
    if (base_->has_opaque_path() && c == '#') {
      set_scheme(base_->scheme);
      url_.path = base_->path;
      url_.query = base_->query;
      url_.fragment = std::string{};
      state_ = ParserState::fragment;
    } else if (base_->scheme != "file") {
      state_ = ParserState::relative;
      --pointer_;
    } else {
      state_ = ParserState::file;
      --pointer_;
    }
    return Step::next;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  Step relative(char32_t c) {
    set_scheme(base_->scheme);
    // Only the scheme is taken over so far, because "//h" brings its own authority while "/p"
    // keeps the one of the base. relative_slash decides between them.
    if (c == '/' || (special() && c == '\\')) {
      state_ = ParserState::relative_slash;
      return Step::next;
    }
    copy_authority_from_base();
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      url_.query = std::string{};
      state_ = ParserState::query;
    } else if (c == '#') {
      url_.fragment = std::string{};
      state_ = ParserState::fragment;
    } else if (c != kEof) {
      url_.query.reset();
      shorten_path(url_);
      state_ = ParserState::path;
      --pointer_;
    }
    return Step::next;
  }

  Step relative_slash(char32_t c) {
    if (special() && (c == '/' || c == '\\')) {
      state_ = ParserState::special_authority_ignore_slashes;
    } else if (c == '/') {
      state_ = ParserState::authority;
    } else {
      copy_authority_from_base();
      state_ = ParserState::path;
      --pointer_;
    }
    return Step::next;
  }

  // Scans to the end of the authority first, since only the last "@" separates the user
  // information from the host.
  Step authority(char32_t c) {
    if (c == '@') {
      // An earlier "@" turns out to belong to the user information and is put back in encoded
      // form: "a@b@c" gives the user name "a%40b" and the host c.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (const char32_t code_point : utf8_to_code_points(buffer_)) {
        // Only the first colon separates the user name from the password; later ones go into the
        // password.
        if (code_point == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_percent_encoded(password_token_seen_ ? url_.password : url_.username, code_point,
                               PercentEncodeSet::userinfo);
      }
      buffer_.clear();
    } else if (is_path_end(c)) {
      if (at_sign_seen_ && buffer_.empty()) return Step::failure;
      pointer_ -= static_cast<std::ptrdiff_t>(code_point_count(buffer_)) + 1;
      buffer_.clear();
      state_ = ParserState::host;
    } else {
      append_utf8(buffer_, c);
    }
    return Step::next;
  }

  Step host(char32_t c) {
    if (override_ && url_.scheme == "file") {
      --pointer_;
      state_ = ParserState::file_host;
      return Step::next;
    }
    // Colons inside brackets belong to an IPv6 address such as [::1] and do not start a port.
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return Step::failure;
      if (override_ == ParserState::hostname) return Step::failure;
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return Step::failure;
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = ParserState::port;
      return Step::next;
    }
    if (is_path_end(c)) {
      --pointer_;
      if (special() && buffer_.empty()) return Step::failure;
      // An empty host cannot carry credentials or a port, so an override may not empty it while
      // the record has either.
      if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port)) {
        return Step::failure;
      }
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return Step::failure;
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = ParserState::path_start;
      return override_ ? Step::done : Step::next;
    }
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    append_utf8(buffer_, c);
    return Step::next;
  }

  Step port(char32_t c) {
    if (is_ascii_digit(c)) {
      buffer_.push_back(static_cast<char>(c));
      return Step::next;
    }
    // Under an override the first code point after the digits ends the port, so "8080abc" sets
    // 8080. In a plain parse the same text fails.
    if (is_path_end(c) || override_) {
      if (!buffer_.empty()) {
        unsigned long value = 0;
        for (const char digit : buffer_) {
          value = value * 10 + static_cast<unsigned long>(digit - '0');
          // Checking after each digit stops a long number before `value` can overflow and keeps
          // the cast to 16 bits exact. Leading zeros do no harm: "0080" is 80.
          if (value > 65535) return Step::failure;
        }
        const auto number = static_cast<std::uint16_t>(value);
        if (default_port(url_.scheme) == number) {
          url_.port.reset();
        } else {
          url_.port = number;
        }
        buffer_.clear();
        if (override_) return Step::done;
      }
      if (override_) return Step::failure;
      state_ = ParserState::path_start;
      --pointer_;
      return Step::next;
    }
    return Step::failure;
  }

  Step file(char32_t c) {
    set_scheme("file");
    url_.host = EmptyHost{};
    if (c == '/' || c == '\\') {
      state_ = ParserState::file_slash;
    } else if (base_ != nullptr && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == '?') {
        url_.query = std::string{};
        state_ = ParserState::query;
      } else if (c == '#') {
        url_.fragment = std::string{};
        state_ = ParserState::fragment;
      } else if (c != kEof) {
        url_.query.reset();
        if (!starts_with_windows_drive_letter(from_pointer())) {
          shorten_path(url_);
        } else {
          segments(url_).clear();
        }
        state_ = ParserState::path;
        --pointer_;
      }
    } else {
      state_ = ParserState::path;
      --pointer_;
    }
    return Step::next;
  }

  Step file_slash(char32_t c) {
    if (c == '/' || c == '\\') {
      state_ = ParserState::file_host;
      return Step::next;
    }
    if (base_ != nullptr && base_->scheme == "file") {
      url_.host = base_->host;
      const auto* base_segments = base_->path_segments();
      if (!starts_with_windows_drive_letter(from_pointer()) && base_segments != nullptr &&
          !base_segments->empty() && is_normalized_windows_drive_letter(base_segments->front())) {
        segments(url_).push_back(base_segments->front());
      }
    }
    state_ = ParserState::path;
    --pointer_;
    return Step::next;
  }

  Step file_host(char32_t c) {
    if (!(c == kEof || c == '/' || c == '\\' || c == '?' || c == '#')) {
      append_utf8(buffer_, c);
      return Step::next;
    }
    // The code point that ended the host is read again, because the path states need to see it.
    --pointer_;
    if (!override_ && is_windows_drive_letter(std::string_view(buffer_))) {
      // The drive letter stays in the buffer and becomes the first path segment.
      state_ = ParserState::path;
    } else if (buffer_.empty()) {
      url_.host = EmptyHost{};
      if (override_) return Step::done;
      state_ = ParserState::path_start;
    } else {
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return Step::failure;
      if (*parsed == Host{Domain{"localhost"}}) parsed = EmptyHost{};
      url_.host = std::move(*parsed);
      if (override_) return Step::done;
      buffer_.clear();
      state_ = ParserState::path_start;
    }
    return Step::next;
  }

  Step path_start(char32_t c) {
    if (special()) {
      state_ = ParserState::path;
      if (c != '/' && c != '\\') --pointer_;
    } else if (!override_ && c == '?') {
      url_.query = std::string{};
      state_ = ParserState::query;
    } else if (!override_ && c == '#') {
      url_.fragment = std::string{};
      state_ = ParserState::fragment;
    } else if (c != kEof) {
      state_ = ParserState::path;
      if (c != '/') --pointer_;
    } else if (override_ && !url_.host) {
      segments(url_).emplace_back();
    }
    return Step::next;
  }

  Step path(char32_t c) {
    const bool slash = c == '/' || (special() && c == '\\');
    // Under an override "?" and "#" are ordinary path text, so they never reach the state changes
    // at the end of this method.
    if (!(c == kEof || slash || (!override_ && (c == '?' || c == '#')))) {
      append_percent_encoded(buffer_, c, PercentEncodeSet::path);
      return Step::next;
    }
    auto& path = segments(url_);
    if (is_double_dot_segment(buffer_)) {
      shorten_path(url_);
      // Dots at the end still name a directory, so an empty last segment is added: "/a/.." gives
      // "/" and "/a/." gives "/a/".
      if (!slash) path.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!slash) path.emplace_back();
    } else {
      if (url_.scheme == "file" && path.empty() &&
          is_windows_drive_letter(std::string_view(buffer_))) {
        // Rewrites "C|" as "C:", the form that shorten_path and file_slash look for.
        buffer_[1] = ':';
      }
      path.push_back(buffer_);
    }
    buffer_.clear();
    if (c == '?') {
      url_.query = std::string{};
      state_ = ParserState::query;
    } else if (c == '#') {
      url_.fragment = std::string{};
      state_ = ParserState::fragment;
    }
    return Step::next;
  }

  Step opaque_path(char32_t c) {
    auto& path = std::get<std::string>(url_.path);
    if (c == '?') {
      url_.query = std::string{};
      state_ = ParserState::query;
    } else if (c == '#') {
      url_.fragment = std::string{};
      state_ = ParserState::fragment;
    } else if (c == ' ') {
      // A space just before the query or fragment would be lost when they are removed later.
      const auto rest = remaining();
      // With two spaces before "#", the first stays a plain space and only the second becomes
      // "%20".
      path += (rest.starts_with(U'?') || rest.starts_with(U'#')) ? "%20" : " ";
    } else if (c != kEof) {
      append_percent_encoded(path, c, PercentEncodeSet::c0_control);
    }
    return Step::next;
  }

  Step query(char32_t c) {
    if ((!override_ && c == '#') || c == kEof) {
      const auto set = special() ? PercentEncodeSet::special_query : PercentEncodeSet::query;
      for (const char32_t code_point : utf8_to_code_points(buffer_)) {
        append_percent_encoded(*url_.query, code_point, set);
      }
      buffer_.clear();
      if (c == '#') {
        url_.fragment = std::string{};
        state_ = ParserState::fragment;
      }
    } else {
      append_utf8(buffer_, c);
    }
    return Step::next;
  }

  std::u32string input_;
  const Url* base_;
  Url& url_;
  // Empty for a plain parse. Otherwise it keeps the state the run began in, while state_ moves on.
  std::optional<ParserState> override_;
  ParserState state_;
  bool special_;  // of url_.scheme, asked for nearly every code point
  // Signed, because handlers may set it to -1 before run adds one.
  std::ptrdiff_t pointer_ = 0;
  // UTF-8 text of the part being read. A handler that goes on to a new part leaves it empty,
  // except file_host when it passes on a drive letter.
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

bool run_url_parser(std::string_view input, const Url* base, Url& url,
                    std::optional<ParserState> state_override) {
  // Tabs and newlines are gone before the first state runs, so they vanish even inside a scheme or
  // host. Spaces around the input are not removed here; parse_url trims them beforehand.
  return Parser(without_tabs_and_newlines(input), base, url, state_override).run();
}

}  // namespace orvane::net::detail
