/*
 * Reads one programme element into a GuideProgramme if its times fall in the guide window.
 * read_programme splits the element into attribute text and body, has kept_element_times read and
 * judge the times, and only then decodes the texts. Both time functions end in kept_times, so the
 * rule for what is kept stands in one place.
 */
#include "fetch/xmltv_programme.hpp"

#include <string>

#include "fetch/xmltv_text.hpp"
#include "fetch/xmltv_time.hpp"

namespace orvane::fetch {
namespace {

constexpr std::string_view kOpen = "<programme";
constexpr std::string_view kClose = "</programme>";

// The decoded value of an attribute; most have nothing to decode and are read in place.
std::string_view attribute_value(std::string_view attributes, std::string_view name,
                                 std::string& decoded) {
  const std::string_view raw = read_xml_attribute(attributes, name);
  // The result views either `attributes` or `decoded`, so both must outlive it.
  if (raw.find('&') == std::string_view::npos) return raw;
  decoded = decode_xml_attribute(raw);
  return decoded;
}

}  // namespace

std::optional<ProgrammeTimes> kept_times(std::string_view start_text, std::string_view stop_text,
                                         const GuideWindow& window) {
  if (start_text.empty()) return std::nullopt;
  const auto start = parse_xmltv_time(start_text);
  if (!start) return std::nullopt;
  // Only a missing stop gets the default length; one that is there but unreadable drops the
  // programme.
  const auto stop = stop_text.empty() ? std::optional(*start + kDefaultProgrammeSeconds)
                                      : parse_xmltv_time(stop_text);
  // With now = 1000 the window ends at 87400: a stop at 1000 is too early, a start at 87400 is
  // still kept.
  if (!stop || *stop <= *start || *stop <= window.now || *start > window.end) return std::nullopt;
  return ProgrammeTimes{*start, *stop};
}

std::optional<ProgrammeTimes> kept_element_times(std::string_view attributes,
                                                 const GuideWindow& window) {
  // Two strings, because both views are in use at once in kept_times.
  std::string start_storage;
  std::string stop_storage;
  const std::string_view start = attribute_value(attributes, "start", start_storage);
  const std::string_view stop = attribute_value(attributes, "stop", stop_storage);
  return kept_times(start, stop, window);
}

std::optional<GuideProgramme> read_programme(std::string_view element, const GuideWindow& window) {
  // The element is one the scanner found: its start tag ends at its first ">".
  const std::size_t tag_end = element.find('>');
  // Ensures that the subtractions below cannot wrap. The shortest element that passes is
  // "<programme></programme>": 10 + 1 + 12 = 23 bytes, with an empty body.
  if (tag_end == std::string_view::npos || tag_end < kOpen.size() ||
      tag_end + 1 + kClose.size() > element.size()) {
    return std::nullopt;
  }
  const std::string_view attributes = element.substr(kOpen.size(), tag_end - kOpen.size());
  const std::string_view body =
      element.substr(tag_end + 1, element.size() - kClose.size() - (tag_end + 1));
  // Comes first so that a programme outside the window costs no text decoding.
  const auto times = kept_element_times(attributes, window);
  if (!times) return std::nullopt;

  GuideProgramme programme;
  programme.channel_id = decode_xml_attribute(read_xml_attribute(attributes, "channel"));
  programme.start = times->start;
  programme.stop = times->stop;
  programme.title = read_xml_element_text(body, "title").value_or("Unknown");
  programme.description = read_xml_element_text(body, "desc");
  // "description" counts only when "desc" is absent or empty.
  if (!programme.description) programme.description = read_xml_element_text(body, "description");
  // Only the first icon tag is looked at; if its src is empty, the programme has no icon.
  if (const auto icon_tag = read_xml_start_tag(body, "icon")) {
    std::string icon = decode_xml_attribute(read_xml_attribute(*icon_tag, "src"));
    if (!icon.empty()) programme.icon = std::move(icon);
  }
  return programme;
}

}  // namespace orvane::fetch
