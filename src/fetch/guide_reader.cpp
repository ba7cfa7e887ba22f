#include "fetch/guide_reader.hpp"

#include <algorithm>
#include <utility>

#include "fetch/guide_encoding.hpp"
#include "fetch/gzip_inflater.hpp"
#include "fetch/programme_scanner.hpp"
#include "fetch/text_decoder.hpp"
#include "fetch/xmltv_programme.hpp"
#include "fetch/xmltv_text.hpp"

namespace orvane::fetch {
namespace {

constexpr std::string_view kGzipMagic = "\x1f\x8b";
constexpr std::size_t kOpenLength = std::string_view("<programme").size();

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Whether a document's first text is the start of an HTML page: "<!doctype html" or "<html"
// after any white space, in any case.
bool looks_like_web_page(std::string_view text) {
  std::size_t at = 0;
  while (const std::size_t space = space_length_at(text, at)) at += space;
  if (at >= text.size() || text[at] != '<') return false;
  ++at;
  if (at < text.size() && text[at] == '!' && name_at(text, at + 1, "doctype")) {
    at += 8;
    if (space_length_at(text, at) == 0) return false;
    while (const std::size_t space = space_length_at(text, at)) at += space;
  }
  if (!name_at(text, at, "html")) return false;
  at += 4;
  return at < text.size() && (text[at] == '>' || space_length_at(text, at) > 0);
}

}  // namespace

struct GuideReader::State {
  State(std::int64_t now_seconds, std::optional<std::string> type)
      : window(now_seconds), content_type(std::move(type)) {}

  std::expected<void, std::string> fail(std::string_view message) {
    failure = std::string(message);
    return std::unexpected(*failure);
  }

  // The body's bytes: the document itself, or gzip that inflates to it.
  std::expected<void, std::string> body(std::string_view bytes) {
    if (!inflater) {
      document(bytes);
      return {};
    }
    if (!inflater->push(bytes, [this](std::string_view inflated) { document(inflated); })) {
      return fail(kGuideInvalidMessage);
    }
    return {};
  }

  void document(std::string_view bytes) {
    if (decoder) {
      read(bytes);
      return;
    }
    head.append(bytes);
    if (head.size() >= kGuideHeadBytes) begin();
  }

  // The encoding is known once the first bytes are in.
  void begin() {
    encoding = guide_encoding(head, content_type);
    markup_as_ascii = writes_markup_as_ascii(encoding);
    decoder.emplace(encoding);
    read(head);
    head.resize(std::min(head.size(), kGuideHeadBytes));
  }

  void read(std::string_view bytes) {
    if (markup_as_ascii) {
      scan(bytes);
    } else {
      decoded.clear();
      decoder->decode(bytes, decoded);
      scan(decoded);
    }
  }

  void scan(std::string_view text) {
    scanner.push(text);
    while (const auto found = scanner.next()) element(*found);
  }

  void element(const ProgrammeElement& found) {
    ++elements;
    // Most programmes of a week's guide are outside the day kept: their times are read from the
    // bytes, and only the programmes kept become text. A start tag in plain ASCII reads the same
    // in any encoding that writes markup as ASCII.
    const std::string_view attributes =
        found.bytes.substr(kOpenLength, found.tag_end - kOpenLength);
    if (is_ascii(attributes) && !kept_element_times(attributes, window)) return;
    std::optional<GuideProgramme> programme =
        markup_as_ascii ? read_programme(decoder->decode_whole(found.bytes), window)
                        : read_programme(found.bytes, window);
    if (programme) kept.push_back(std::move(*programme));
  }

  GuideWindow window;
  std::optional<std::string> content_type;
  // The first bytes of the body, until they tell whether it is gzip.
  std::string lead;
  bool lead_read = false;
  std::optional<GzipInflater> inflater;
  // The first bytes of the document: until they tell its encoding, then for telling a web page
  // apart when no programme is found.
  std::string head;
  std::string_view encoding;
  bool markup_as_ascii = true;
  std::optional<TextDecoder> decoder;
  // The document as UTF-8, for an encoding that does not write markup as ASCII.
  std::string decoded;
  ProgrammeElementScanner scanner;
  std::size_t elements = 0;
  std::vector<GuideProgramme> kept;
  std::optional<std::string> failure;
};

GuideReader::GuideReader(std::int64_t now_seconds, std::optional<std::string> content_type)
    : state_(std::make_unique<State>(now_seconds, std::move(content_type))) {}
GuideReader::~GuideReader() = default;
GuideReader::GuideReader(GuideReader&&) noexcept = default;
GuideReader& GuideReader::operator=(GuideReader&&) noexcept = default;

std::expected<void, std::string> GuideReader::push(std::string_view piece) {
  State& s = *state_;
  if (s.failure) return std::unexpected(*s.failure);
  if (s.lead_read) return s.body(piece);
  s.lead.append(piece);
  if (s.lead.size() < kGzipMagic.size()) return {};
  s.lead_read = true;
  if (s.lead.starts_with(kGzipMagic)) s.inflater.emplace();
  return s.body(std::exchange(s.lead, {}));
}

std::expected<void, std::string> GuideReader::finish() {
  State& s = *state_;
  if (s.failure) return std::unexpected(*s.failure);
  if (!s.lead_read) {
    s.lead_read = true;
    s.document(std::exchange(s.lead, {}));
  }
  if (s.inflater && !s.inflater->finish()) return s.fail(kGuideInvalidMessage);
  if (!s.decoder) s.begin();
  if (!s.markup_as_ascii) {
    s.decoded.clear();
    s.decoder->end(s.decoded);
    s.scan(s.decoded);
  }
  if (s.elements > 0) return {};
  const std::string start = TextDecoder(s.encoding).decode_whole(s.head);
  return s.fail(looks_like_web_page(start) ? kGuideWebPageMessage : kGuideEmptyMessage);
}

std::vector<GuideProgramme> GuideReader::take() { return std::exchange(state_->kept, {}); }

}  // namespace orvane::fetch
