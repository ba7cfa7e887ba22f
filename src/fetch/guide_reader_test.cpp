/*
 * Tests the guide reader from raw bytes to kept programmes, together with the time, text and
 * encoding helpers it rests on. Most reader tests build a small document with programme or
 * guide_titled, send it through read_guide in pieces of a chosen size, and compare the result with
 * expected values at the fixed time kNow. Repeating a case with several piece sizes shows that
 * results do not depend on where the body is cut. Two tests measure the heap while a reader works,
 * and the last one compares a folder of sample guides with a table, and is skipped when no folder
 * is configured.
 */
#include "fetch/guide_reader.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "fetch/guide_encoding.hpp"
#include "fetch/testing/gzip.hpp"
#include "fetch/xmltv_text.hpp"
#include "fetch/xmltv_time.hpp"

namespace orvane::fetch {
namespace {

using testing::gzip;

constexpr std::int64_t kNow = 1704110400;  // 2024-01-01 12:00:00 UTC

// The outcome of one whole reading. Programmes taken before a failure stay in the list next to the
// error.
struct Read {
  std::vector<GuideProgramme> programmes;
  // Empty when each push and the finish succeeded.
  std::optional<std::string> error;
};

// Reads `body` as it would arrive from a server, in pieces of `piece` bytes.
Read read_guide(std::string_view body, std::int64_t now = kNow, std::size_t piece = 7,
                std::optional<std::string> content_type = std::nullopt) {
  GuideReader reader(now, std::move(content_type));
  Read read;
  const auto take = [&] {
    for (auto& programme : reader.take()) read.programmes.push_back(std::move(programme));
  };
  // `piece` has to be above zero or the loop would not advance. An empty body skips the loop and
  // goes straight to finish.
  for (std::size_t at = 0; at < body.size(); at += piece) {
    // A failed push ends the reading at once, so finish is not called after it.
    if (auto pushed = reader.push(body.substr(at, piece)); !pushed) {
      read.error = pushed.error();
      return read;
    }
    take();
  }
  // Programmes are taken once more even after finish: a document shorter than the head the reader
  // waits for is not parsed until finish is called.
  if (auto finished = reader.finish(); !finished) read.error = finished.error();
  take();
  return read;
}

std::vector<std::string> titles_of(const Read& read) {
  std::vector<std::string> titles;
  for (const auto& programme : read.programmes) titles.push_back(programme.title);
  return titles;
}

// UTF-8 text (no characters past U+FFFF) as UTF-16 with its byte-order mark.
std::string utf16(std::string_view text, bool little_endian, bool with_bom = true) {
  // Works on well-formed UTF-8 only, since lengths come from the lead byte and continuation bytes
  // are not checked.
  std::string out;
  const auto unit = [&](char32_t c) {
    const char high = static_cast<char>(c >> 8);
    const char low = static_cast<char>(c & 0xFF);
    out += little_endian ? low : high;
    out += little_endian ? high : low;
  };
  // The mark goes through the same byte order as the text: FF FE for little endian, FE FF for big
  // endian.
  if (with_bom) unit(0xFEFF);
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A lead byte below 0x80 stands alone, one below 0xE0 begins two bytes, and anything else is
    // taken to begin three.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    // Each continuation byte adds six bits. For the pound sign, C2 A3, the lead leaves 2, and 2 <<
    // 6 | 0x23 gives 0xA3.
    for (std::size_t i = 1; i < length; ++i) c = c << 6 | (text[at + i] & 0x3F);
    unit(c);
    at += length;
  }
  return out;
}

// Puts the space after the tag name itself, so `attributes` starts with the first attribute.
// Neither argument is escaped, which lets tests pass references and broken bytes through
// untouched.
std::string programme(std::string_view attributes, std::string_view body) {
  return "<programme " + std::string(attributes) + ">" + std::string(body) + "</programme>\n";
}

// A guide of one programme of the day titled `title`, written in bytes as they stand.
std::string guide_titled(std::string_view title, std::string_view declaration = "") {
  // The programme starts exactly at kNow and has no stop, so it is read as lasting an hour and is
  // kept at that time.
  return std::string(declaration) + "<tv>" +
         programme(R"(start="20240101120000" channel="c")",
                   "<title>" + std::string(title) + "</title>") +
         "</tv>";
}

// The edge cases of the page's own reader, with 2024-01-01 12:00 UTC as now.
constexpr std::string_view kEdgeCases = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE tv SYSTEM "xmltv.dtd">
<tv generator-info-name="fixture">
  <channel id="news.uk"><display-name>News</display-name></channel>
  <programme start="20240101113000 +0000" stop="20240101123000 +0000" channel="news.uk">
    <title lang="en"><![CDATA[Morning <Briefing> & more]]></title>
    <title lang="de">Morgenbriefing</title>
    <desc lang="en">Tom &amp;amp; Jerry &#x41;&#65; &#1114112;</desc>
    <icon src="http://img.example/news.png" />
  </programme>
  <programme pdc-start="20230101000000 +0000" start="20240101140000 +0100" channel="news.uk">
    <title></title>
    <description>Only a description element</description>
  </programme>
  <programme start="20240101090000 -0200" stop="20240101100000 -0200" channel='sport.uk'>
    <title>Ends exactly now</title>
  </programme>
  <programme start="20240102120000+0000" stop="20240102130000+0000" channel="sport.uk">
    <title>Starts at the end of the window</title>
  </programme>
  <programme start="20240102120001" stop="20240102130000" channel="sport.uk">
    <title>Starts a second too late</title>
  </programme>
  <programme start="20240101130000" stop="20240101130000" channel="sport.uk">
    <title>No length</title>
  </programme>
  <programme start="20230229120000" stop="20240101130000" channel="sport.uk">
    <title>Not a date</title>
  </programme>
  <programme stop="20240101130000" channel="sport.uk">
    <title>No start</title>
  </programme>
  <programme start="20240101123000" stop="20240101133000">
    <title>No channel</title>
    <icon src="" />
  </programme>
</tv>
)";

// Digits may stop after the year, month, day, hour, minute or second, and what is left out takes
// its lowest value: "202402" is midnight on 1 February 2024.
TEST(XmltvTime, ReadsEveryFormGuidesWrite) {
  // An offset is taken away to reach UTC: 12:00 +0100 is 11:00 UTC, 1704110400 - 3600 =
  // 1704106800, while -0530 adds five and a half hours. Zone names work likewise, in either case,
  // so CEST takes away two hours and EST adds five. A time without a zone is UTC. The no-break and
  // line-separator spaces around one case are trimmed like ordinary ones.
  const std::vector<std::pair<std::string_view, std::int64_t>> cases{
      {"20240101120000 +0100", 1704106800},
      {"20240101120000+0100", 1704106800},
      {"20240101120000", 1704110400},
      {"  20240101120000   -0530 ", 1704110400 + 5 * 3600 + 30 * 60},
      {"\xC2\xA0"
       "20240101120000\xE2\x80\xA8",
       1704110400},
      {"20240229000000", 1709164800},
      {"20000229000000", 951782400},
      {"202401011230", 1704112200},
      {"2024010112", 1704110400},
      {"20240101", 1704067200},
      {"202402", 1706745600},
      {"2024", 1704067200},
      {"202401011200 +0100", 1704106800},
      {"20240101120000 BST", 1704106800},
      {"20240101120000 bst", 1704106800},
      {"20240101120000Z", 1704110400},
      {"20240101120000 UTC", 1704110400},
      {"20240101120000 GMT", 1704110400},
      {"20240101120000 CEST", 1704103200},
      {"20240101120000 EST", 1704128400},
      {"20240101120000 PDT", 1704135600},
      {"01000101000000", -59011459200},
  };
  for (const auto& [text, seconds] : cases) EXPECT_EQ(parse_xmltv_time(text), seconds) << text;
}

// Each text breaks one rule of the form: a digit count that ends inside a field, a date the
// calendar lacks, a field or offset out of range, a zone that is unknown or given twice, or an
// offset without its sign or four plain digits. 1900 is no leap year though 2000 is, and year 99
// falls just below the year 100 that the test above accepts.
TEST(XmltvTime, RefusesWhatIsNotATime) {
  for (const std::string_view text : {"2024010112000",
                                      "202401011",
                                      "20240101120000000",
                                      "20240101120000 XYZ",
                                      "20240101120000 IST",
                                      "20240101120000 BST +0100",
                                      "20240101120000 +01",
                                      "202413",
                                      "20230229120000",
                                      "19000229120000",
                                      "20240431120000",
                                      "20240100120000",
                                      "20241301120000",
                                      "20240101240000",
                                      "20240101126000",
                                      "20240101120060",
                                      "20240101120000 +2400",
                                      "20240101120000 +0060",
                                      "20240101120000 0100",
                                      "20240101120000 +01:00",
                                      "00990101000000",
                                      "20240101120000 CESTX",
                                      "2024-01-01",
                                      "",
                                      "   "}) {
    // A refused time is an empty optional, not zero, which would be a real moment in 1970.
    EXPECT_EQ(parse_xmltv_time(text), std::nullopt) << text;
  }
}

// Guides often escape their text twice, so element text is decoded through several layers, but not
// without limit: the case that ends in "&amp;" still holds a reference that could be decoded
// again.
TEST(XmltvText, DecodesElementText) {
  // A reference that names no character stays as written, such as 1114112, which is 0x110000 and
  // one past the last code point, or one without digits or its ';'. A valid reference between
  // broken ones is still decoded. References inside CDATA are decoded too, and a CDATA section
  // that never closes is plain text.
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"<![CDATA[a <b>\n& c]]>", "a <b>\n& c"},
      {"&amp;amp;", "&"},
      {"&amp;lt;", "<"},
      {"&amp;amp;amp;lt;", "<"},
      {"&amp;amp;amp;amp;", "&amp;"},
      {"&#x41;&#X4a;&#65;", "AJA"},
      {"&#1114112; &#x110000; &#99999999999999999999;",
       "&#1114112; &#x110000; &#99999999999999999999;"},
      {"&quot;&apos;&gt;", "\"'>"},
      {"&#&#65;&#x;&#xZ;&#65", "&#A&#x;&#xZ;&#65"},
      {"&#163;&#x20AC;", "\xC2\xA3\xE2\x82\xAC"},
      // Two references may make one character of two halves; a half alone is no character.
      {"&#xD83D;&#xDE00;", "\xF0\x9F\x98\x80"},
      {"&#55357;&#xDE00;", "\xF0\x9F\x98\x80"},
      {"&#xD83D;x&#xDE00;", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {"<![CDATA[&amp;]]>", "&"},
      {"<![CDATA[open", "<![CDATA[open"},
      {"plain", "plain"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(decode_xml_text(text), decoded) << text;
}

// Attribute values lose one layer of escaping and no more, unlike element text: "a&amp;amp;b"
// keeps its inner "&amp;". A second pass could change a channel id or an address.
TEST(XmltvText, DecodesAttributeValuesOnce) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"amp&amp;ch", "amp&ch"},
      {"a&amp;amp;b", "a&amp;b"},
      {"&lt;&#x41;&#66;&quot;", "<AB\""},
      {"http://x/a?b=1&amp;c=2", "http://x/a?b=1&c=2"},
      {"plain", "plain"},
  };
  for (const auto& [value, decoded] : cases) EXPECT_EQ(decode_xml_attribute(value), decoded);
}

// Pins down the lookup of one attribute in the raw text of a start tag. The values are compared
// before any decoding.
TEST(XmltvText, ReadsAttributesAsWritten) {
  struct Case {
    std::string_view attributes;
    std::string_view value;
  };
  // The name needs white space of some kind before it, which keeps "pdc-start" from being read as
  // "start", and it is matched with its case and with no space around '='. A double-quoted value
  // may hold single quotes. An opening quote that never closes gives no value, so a later
  // attribute can still be found. The lookup does not follow the quotes of other attributes, so it
  // finds a start inside a title's value.
  const std::vector<Case> cases{
      {R"( start="1" stop="2")", "1"},
      {R"( start='1')", "1"},
      {" start='1' start=\"2\"", "2"},
      {"\tstart=\"1\"", "1"},
      {"\fstart=\"1\"", "1"},
      {"\xC2\xA0start=\"1\"", "1"},
      {"\xE3\x80\x80start=\"1\"", "1"},
      {R"( pdc-start="0" start="1")", "1"},
      {R"( pdc-start="0")", ""},
      {R"( start = "1")", ""},
      {R"( Start="1")", ""},
      {R"( start="1)", ""},
      {R"( start="1' start='2")", "1' start='2"},
      {R"( start="1 start='2')", "2"},
      {R"( title=" start="1"")", "1"},
      {"", ""},
  };
  for (const auto& [attributes, value] : cases) {
    // An absent attribute compares equal to empty text.
    EXPECT_EQ(read_xml_attribute(attributes, "start"), value) << attributes;
  }
}

// Runs the edge cases through the whole reader and compares each field of what is kept, in
// document order.
TEST(GuideReader, KeepsTheProgrammesOfTheNextDayAndReadsTheirTexts) {
  const std::vector<GuideProgramme> expected{
      {"news.uk", 1704108600, 1704112200, "Morning <Briefing> & more", "Tom & Jerry AA &#1114112;",
       "http://img.example/news.png"},
      // Starts from "start", not "pdc-start"; no stop lasts an hour; an empty title is Unknown.
      {"news.uk", 1704114000, 1704117600, "Unknown", "Only a description element", std::nullopt},
      {"sport.uk", kNow + 86400, kNow + 90000, "Starts at the end of the window", std::nullopt,
       std::nullopt},
      {"", 1704112200, 1704115800, "No channel", std::nullopt, std::nullopt},
  };
  // Five of the nine programmes are dropped. 10:00 -0200 is 12:00 UTC, so that one ends exactly at
  // now; another starts one second past now + 86400, while the one starting exactly there stays.
  // The rest have a stop equal to their start, a 29 February in 2023, or no start. The first
  // programme began half an hour before now but ends after it, so it stays.
  const Read read = read_guide(kEdgeCases);
  EXPECT_EQ(read.error, std::nullopt);
  EXPECT_EQ(read.programmes, expected);
}

TEST(GuideReader, ReadsTheSameWhereverThePiecesAreCut) {
  // The body in a single push is the reading the others are compared with.
  const Read whole = read_guide(kEdgeCases, kNow, kEdgeCases.size());
  // Stops the test here if that reading is wrong, so that the comparisons below are not between
  // empty lists.
  ASSERT_EQ(whole.programmes.size(), 4u);
  // One byte at a time cuts through tags, references and the two bytes that mark gzip; 4096 covers
  // large pieces.
  for (const std::size_t piece : {1, 2, 7, 9, 64, 4096}) {
    EXPECT_EQ(read_guide(kEdgeCases, kNow, piece).programmes, whole.programmes) << piece;
    EXPECT_EQ(read_guide(gzip(kEdgeCases), kNow, piece).programmes, whole.programmes) << piece;
  }
}

// The tags vary in case, quotes, white space and attribute order, while the text holds bytes
// beyond ASCII, so elements have to be found in the raw bytes and decoded afterwards.
TEST(GuideReader, ReadsEveryTagFormInAsciiCompatibleEncodings) {
  const std::string now = "20240101120000 +0000";
  const std::string past = "20240101100000 +0000";
  const std::string day_forms =
      programme("start=\"" + now + "\" stop=\"20240101130000\" channel=\"a\"",
                "<title>Now</title>") +
      programme("start=\"" + past + "\" stop=\"20240101110000 +0000\" channel=\"a\"",
                "<title>Past</title>") +
      "<PROGRAMME start=\"" + now + "\" channel=\"b\"><TITLE>Upper</TITLE></PROGRAMME>\n" +
      programme("start='" + now + "' stop='20240101130000' channel=\"c\"",
                "<title>Single quotes</title>") +
      "<programme\tstart=\"" + now +
      "\"\fstop=\"20240101130000\" channel=\"d\"><title>Other spaces</title></programme>\n" +
      programme("start=\"" + now + "\" channel=\"e\"", "<title>No stop</title>") +
      programme("start=\"&#50;024010112&#48;000\" channel=\"f\"", "<title>Entity</title>") +
      "<programmes start=\"" + now + "\"><title>Other element</title></programmes>\n" +
      programme("pdc-start=\"" + past + "\" start=\"" + now + "\" channel=\"g\"",
                "<title>PDC</title>") +
      programme("start=\"" + now + "\" channel=\"h\"",
                "<title>\xA3 and \xFC</title><desc>Cut &amp; kept</desc>");
  // Titles in document order, as UTF-8 whichever encoding the document was in.
  const std::vector<std::string> expected{
      "Now",     "Upper",  "Single quotes", "Other spaces",
      "No stop", "Entity", "PDC",           "\xC2\xA3 and \xC3\xBC"};
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>\n" + day_forms + "</tv>\n";
  std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" + day_forms + "</tv>\n";
  const std::string_view latin1_title = "\xA3 and \xFC";
  // The bytes A3 and FC are whole characters in Latin-1 but not valid UTF-8, so the title is
  // rewritten to match the UTF-8 declaration.
  utf8.replace(utf8.find(latin1_title), latin1_title.size(), "\xC2\xA3 and \xC3\xBC");
  for (const std::string& document : {latin1, utf8}) {
    // The last size is larger than the document, which makes it a single push.
    for (const std::size_t piece : {1, 5, 11, 1 << 20}) {
      const Read read = read_guide(document, kNow, piece);
      EXPECT_EQ(titles_of(read), expected) << piece;
      ASSERT_EQ(read.programmes.size(), expected.size());
      // Reads the last programme, the only one here with a description.
      EXPECT_EQ(read.programmes.back().description, "Cut & kept");
    }
  }
}

// A name matches as a whole and in any case. <titles> is not a title, so the second programme
// falls back to "Unknown", and the dot in <programme.x> continues the name, so it is another
// element.
TEST(GuideReader, ReadsUpperCaseTagsAndIgnoresElementsThatOnlyBeginWithTheName) {
  const Read read = read_guide(
      R"(<PROGRAMME start="20240101120000" channel="a"><TITLE>Loud</TITLE></PROGRAMME>)"
      R"(<programmes start="20240101120000"><title>list</title></programmes>)"
      R"(<programme start="20240101120000" channel="b"><titles>x</titles><description>d</description></programme>)"
      R"(<programme.x start="20240101120000"><title>dotted</title></programme>)");
  // Has to hold before the list is indexed below.
  ASSERT_EQ(read.programmes.size(), 2u);
  EXPECT_EQ(read.programmes[0].channel_id, "a");
  EXPECT_EQ(read.programmes[0].title, "Loud");
  EXPECT_EQ(read.programmes[0].description, std::nullopt);
  EXPECT_EQ(read.programmes[1].channel_id, "b");
  EXPECT_EQ(read.programmes[1].title, "Unknown");
  EXPECT_EQ(read.programmes[1].description, "d");
}

// 13:00 BST is 12:00 UTC, exactly kNow, and without a stop the programme ends 3600 seconds later.
// The channel id and the icon address come out with their "&amp;" decoded.
TEST(GuideReader, MatchesChannelsAndIconsByTheirDecodedValues) {
  const Read read =
      read_guide(R"(<programme start="20240101130000 BST" channel="amp&amp;ch"><title>A</title>)"
                 R"(<icon src="http://i.example/p?a=1&amp;b=2"/></programme>)");
  const std::vector<GuideProgramme> expected{
      {"amp&ch", kNow, kNow + 3600, "A", std::nullopt, "http://i.example/p?a=1&b=2"}};
  EXPECT_EQ(read.programmes, expected);
}

// Both start tags hold bytes beyond ASCII, so the reader cannot judge their times from the raw
// bytes and reads each programme in full. The second is then dropped because it ended at 09:00.
TEST(GuideReader, ReadsTimesAfterWhiteSpaceOfAnyKind) {
  // No-break and line-separator spaces are trimmed from a time, whether or not the tag is ASCII.
  const Read read =
      read_guide("<tv>" +
                 programme("start=\"\xC2\xA0"
                           "20240101120000\" stop=\"\xE2\x80\xA8"
                           "20240101130000 +0000\"",
                           "<title>Spaced</title>") +
                 programme("start=\"20240101080000\" stop=\"20240101090000\" channel=\"\xC3\xA9\"",
                           "<title>Past</title>") +
                 "</tv>");
  EXPECT_EQ(titles_of(read), std::vector<std::string>{"Spaced"});
}

// Broken input has to come out as replacement characters, because the programmes are written as
// JSON afterwards.
TEST(GuideReader, WritesValidUtf8WhateverTheBytes) {
  const Read read = read_guide(
      "<tv>" +
      programme("start=\"20240101120000\" channel=\"\xED\xA0\x80&#xDFFF;\"",
                "<title>\xFF\xC3 &#xD800;&#55296;</title><desc>&#0;&#xD83D;&#xDE00;</desc>") +
      "</tv>");
  ASSERT_EQ(read.programmes.size(), 1u);
  // ED A0 80 would be half of a surrogate pair written as UTF-8; each of its three bytes becomes
  // U+FFFD, and the lone half &#xDFFF; makes the fourth.
  EXPECT_EQ(read.programmes[0].channel_id, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(read.programmes[0].title, "\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
  // The length is given because the text begins with a zero byte, which would otherwise end the
  // literal. The other four bytes are the one character that the two halves make together.
  EXPECT_EQ(read.programmes[0].description, std::string("\0\xF0\x9F\x98\x80", 5));
  // Writes the result out to show that JSON takes all of it, the zero byte included.
  EXPECT_NO_THROW(common::Json(read.programmes).dump());
}

// glibc keeps large blocks in mappings of their own, which hblkhd counts apart from the smaller
// blocks in uordblks. Buffers of a megabyte would go unseen without the sum.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Takes programmes after each piece and never calls finish, so the measurement is made while the
// reader is still in the middle of a document.
TEST(GuideReader, HoldsNoMoreOfTheDocumentThanAnElementCutShort) {
  // Each piece of about a megabyte holds one programme of the day among many long past, and
  // ends in the middle of an element.
  const std::string past =
      programme(R"(start="20240101100000" stop="20240101110000" channel="c")",
                "<title>Old</title><desc>" + std::string(1000, 'x') + "</desc>");
  // Built before the first measurement, so its own megabyte is not counted against the reader.
  std::string pasts;
  for (int i = 0; i < 1000; ++i) pasts += past;
  GuideReader reader(kNow, std::nullopt);
  std::vector<GuideProgramme> kept;
  const std::size_t before = heap_in_use();
  for (int i = 0; i < 64; ++i) {
    const std::string piece =
        programme(R"(start="20240101120000" channel="c)" + std::to_string(i) + "\"",
                  "<title>Now showing " + std::to_string(i) + "</title>") +
        pasts;
    // Cuts half an element before the end, inside the last past programme, so the reader has to
    // carry an unfinished element from the first push to the second.
    const std::size_t cut = piece.size() - past.size() / 2;
    ASSERT_TRUE(reader.push(std::string_view(piece).substr(0, cut)));
    ASSERT_TRUE(reader.push(std::string_view(piece).substr(cut)));
    for (auto& programme : reader.take()) kept.push_back(std::move(programme));
  }
  // Includes the 64 programmes in `kept`, which are small beside the limit.
  const std::size_t held = heap_in_use() - before;
  ASSERT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept.back().title, "Now showing 63");
  // The 64 MB read would stay in memory if the reader kept what it had read.
  EXPECT_LT(held, 8u << 20);
}

// The reader has to give up on an element that goes on too long and still find the complete
// programme after it.
TEST(GuideReader, TakesAProgrammeThatNeverEndsForText) {
  // Forty megabytes after a "<programme" that no "</programme>" ends: held whole, they would be
  // held until the end of the document.
  const std::string filler(40 << 20, 'x');
  // Start tags that never reach a '>', each of which could look like the beginning of a new
  // element.
  std::string repeated_starts;
  while (repeated_starts.size() < filler.size()) repeated_starts += "<programme ";
  // Complete start tags, one after another, with no end tag among them.
  std::string open_tags;
  while (open_tags.size() < filler.size()) open_tags += "<programme start=\"20240101120000\">";
  // The three shapes are one open programme followed by plain text, tag beginnings alone, and
  // whole start tags alone.
  const std::vector<std::string> openings{
      R"(<programme start="20240101120000" channel="lost"><title>Lost</title>)" + filler,
      repeated_starts, open_tags};
  for (const std::string& opening : openings) {
    GuideReader reader(kNow, std::nullopt);
    const std::size_t before = heap_in_use();
    // The highest figure seen after any push. One reading at the end would miss memory that was
    // held for a while and then released.
    std::size_t held = 0;
    const std::string end = programme(R"(start="20240101120000" channel="b")", "<title>B</title>");
    for (const std::string_view part : {std::string_view(opening), std::string_view(end)}) {
      // 64 << 10 is 65536 bytes, so forty megabytes take 640 pushes and the heap is looked at
      // after each.
      for (std::size_t at = 0; at < part.size(); at += 64 << 10) {
        ASSERT_TRUE(reader.push(part.substr(at, 64 << 10)));
        held = std::max(held, heap_in_use() - before);
      }
    }
    // Finish succeeds because the closing programme counts as an element.
    ASSERT_TRUE(reader.finish());
    // The end tag of "B" must not be taken as the end of the open programme before it, or "Lost"
    // would appear here.
    EXPECT_EQ(titles_of(Read{reader.take(), std::nullopt}), std::vector<std::string>{"B"});
    // 24 MB lies well below the 40 MB of an opening, so holding an opening whole would fail here.
    EXPECT_LT(held, 24u << 20);
  }
}

// Taking empties the reader's list, so a programme is handed over by one call only and reading
// goes on afterwards.
TEST(GuideReader, HandsTheProgrammesOverOnce) {
  GuideReader reader(kNow, std::nullopt);
  // The spaces bring the body past the size of the head. Without them the reader would still be
  // waiting to settle the encoding, and "A" would not be ready until finish.
  std::string body = guide_titled("A") + std::string(kGuideHeadBytes, ' ');
  ASSERT_TRUE(reader.push(body));
  EXPECT_EQ(titles_of(Read{reader.take(), std::nullopt}), std::vector<std::string>{"A"});
  ASSERT_TRUE(reader.push(guide_titled("B")));
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(titles_of(Read{reader.take(), std::nullopt}), std::vector<std::string>{"B"});
  // Nothing has been read since the last call, so nothing is left to hand over.
  EXPECT_TRUE(reader.take().empty());
}

// Checks the order of precedence directly, without a reader: mark, declaration, content type, then
// UTF-8.
TEST(GuideEncoding, ComesFromTheMarkTheDeclarationOrTheContentType) {
  struct Case {
    std::string_view head;
    std::optional<std::string_view> content_type;
    std::string_view encoding;
  };
  // The declaration wins over a charset that disagrees, but an unknown label lets the charset
  // decide. iso-2022-kr is not in the table, so it ends as utf-8. An "encoding" on <tv> comes
  // after the declaration's '>' and does not count. "unicode" is a label of utf-16le, and a
  // byte-order mark overrules a declaration of ISO-8859-1.
  const std::vector<Case> cases{
      {R"(<?xml version="1.0" encoding="ISO-8859-1"?><tv/>)", std::nullopt, "windows-1252"},
      {"<?xml version='1.0' encoding='windows-1252' ?>", "text/xml; charset=utf-8", "windows-1252"},
      {R"(<?xml version="1.0"?><tv/>)", R"(text/xml; charset="ISO-8859-15")", "iso-8859-15"},
      {R"(<?xml version="1.0" encoding="no-such-thing"?>)", "text/xml; charset=latin1",
       "windows-1252"},
      {R"(<?xml version="1.0" encoding="iso-2022-kr"?>)", std::nullopt, "utf-8"},
      {R"(  <?xml version="1.0" encoding = 'Shift_JIS'?>)", std::nullopt, "shift_jis"},
      {R"(<?xml version="1.0"?><tv encoding="latin1">)", std::nullopt, "utf-8"},
      {"<tv/>", std::nullopt, "utf-8"},
      {"<tv/>", "application/xml", "utf-8"},
      {"<tv/>", "text/xml;CHARSET=unicode", "utf-16le"},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?>", std::nullopt, "utf-8"},
      {"\xFF\xFE<", std::nullopt, "utf-16le"},
      {"\xFE\xFF\0<", "text/xml; charset=latin1", "utf-16be"},
  };
  for (const auto& [head, content_type, encoding] : cases) {
    EXPECT_EQ(guide_encoding(head, content_type), encoding) << head;
  }
}

// Carries each encoding through the whole reader, both those whose elements are found in the raw
// bytes and those decoded before the search.
TEST(GuideReader, DecodesEachEncodingAsTheBrowserDoes) {
  struct Case {
    std::string name;
    std::string body;
    std::optional<std::string> content_type;
    std::string title;
  };
  // Browsers read this label as windows-1252, which is why the byte 80 in the second case comes
  // out as the euro sign and not as a control character.
  const std::string latin1 = R"(<?xml version="1.0" encoding="ISO-8859-1"?>)";
  const std::string tv_title = "\xC2\xA3 und \xC3\xBC";
  // Titles are given as bytes of the encoding and expected as UTF-8. A4 is the euro sign in
  // ISO-8859-15, and a lone A3 read as UTF-8 becomes U+FFFD. The second byte of the last Shift_JIS
  // character is 7B, an ASCII brace. In ISO-2022-JP the two characters between the escape
  // sequences are written in ASCII bytes, F| and K\, so that document has to be decoded before its
  // tags are looked for.
  const std::vector<Case> cases{
      {"ISO-8859-1 declared", guide_titled("\xA3", latin1), std::nullopt, "\xC2\xA3"},
      {"the code page's own characters", guide_titled("\x80\x81", latin1), std::nullopt,
       "\xE2\x82\xAC\xC2\x81"},
      {"charset of the answer", guide_titled("\xA3"), "text/xml; charset=latin1", "\xC2\xA3"},
      {"unknown label, then the answer's",
       guide_titled("\xA4", R"(<?xml version="1.0" encoding="no-such-thing"?>)"),
       R"(text/xml; charset="ISO-8859-15")", "\xE2\x82\xAC"},
      {"UTF-8 unless told", guide_titled("\xA3"), std::nullopt, "\xEF\xBF\xBD"},
      {"UTF-8 mark over the declaration", "\xEF\xBB\xBF" + guide_titled("\xC2\xA3", latin1),
       std::nullopt, "\xC2\xA3"},
      {"UTF-16LE with its mark", utf16(guide_titled(tv_title), true), std::nullopt, tv_title},
      {"UTF-16BE with its mark", utf16(guide_titled(tv_title), false), std::nullopt, tv_title},
      {"UTF-16 named by an alias", utf16(guide_titled(tv_title), true, false),
       "text/xml; charset=unicode", tv_title},
      {"Shift_JIS",
       guide_titled("\x93\xFA\x96\x7B", R"(<?xml version="1.0" encoding="Shift_JIS"?>)"),
       std::nullopt, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"ISO-2022-JP, which is read as text",
       guide_titled("\x1B$BF|K\\\x1B(B", R"(<?xml version="1.0" encoding="csISO2022JP"?>)"),
       std::nullopt, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"KOI8-R", guide_titled("\xF4\xF7", R"(<?xml version="1.0" encoding="koi8-r"?>)"),
       std::nullopt, "\xD0\xA2\xD0\x92"},
  };
  for (const auto& [name, body, content_type, title] : cases) {
    // Pieces of one and three bytes split UTF-16 units and escape sequences, so the decoder has to
    // carry its state from one piece to the next.
    for (const std::size_t piece : {1, 3, 4096}) {
      const Read read = read_guide(body, kNow, piece, content_type);
      EXPECT_EQ(read.error, std::nullopt) << name;
      EXPECT_EQ(titles_of(read), std::vector<std::string>{title})
          << name << " in pieces of " << piece;
    }
  }
}

// The document declares ISO-8859-1, so this also shows that the encoding is read from the inflated
// text and not from the compressed bytes.
TEST(GuideReader, InflatesGzip) {
  std::string document = R"(<?xml version="1.0" encoding="ISO-8859-1"?><tv>)";
  for (int i = 0; i < 6000; ++i) {
    document += programme(R"(start="20240101120000" channel="c)" + std::to_string(i) + "\"",
                          "<title>\xA3" + std::to_string(i) + "</title>");
  }
  document += "</tv>";
  const std::string compressed = gzip(document);
  // The last size hands the whole compressed body over in one push, so all 6000 programmes come
  // out of a single call.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, compressed.size()}) {
    const Read read = read_guide(compressed, kNow, piece);
    EXPECT_EQ(read.error, std::nullopt);
    ASSERT_EQ(read.programmes.size(), 6000u);
    // The title is written as two literals because a hex escape takes in each hex digit that
    // follows, and the 7 would become part of it.
    EXPECT_EQ(read.programmes[7], (GuideProgramme{"c7", kNow, kNow + 3600,
                                                  "\xC2\xA3"
                                                  "7"}));
  }
  // What appending to a .gz file makes is one document.
  const std::size_t half = document.size() / 2;
  // The document is cut at its middle byte without regard to elements, so a programme may begin in
  // one member and end in the next.
  const std::string members = gzip(document.substr(0, half)) + gzip(document.substr(half));
  EXPECT_EQ(read_guide(members, kNow, 4096).programmes.size(), 6000u);
  // Zero bytes after the last member are padding and no error.
  EXPECT_EQ(read_guide(compressed + std::string(8, '\0'), kNow, 4096).programmes.size(), 6000u);
}

// Sets each kind of unusable body against the message shown for it.
TEST(GuideReader, FailsWithTheProgramsTexts) {
  // A page is recognised after a mark, white space, gzip or UTF-16, but "<!doctypehtml>" lacks the
  // space and "<htmlx>" is another name. A programme that never closes counts as none. A lone 1F
  // is too short to be called gzip and is read as text, while 1F 8B is gzip cut short. In the
  // twelve-byte case the ten-byte header is followed by 07, whose bits ask for block type 3, which
  // deflate reserves.
  const std::vector<std::pair<std::string, std::string_view>> cases{
      {"<!DOCTYPE html>\n<html><body>Sign in</body></html>", kGuideWebPageMessage},
      {"\xEF\xBB\xBF \n<!doctype\tHTML><p>", kGuideWebPageMessage},
      {"<HTML lang=\"en\">", kGuideWebPageMessage},
      {gzip("<html><head></head></html>"), kGuideWebPageMessage},
      {gzip(""), kGuideEmptyMessage},
      {utf16("<html><body></body></html>", true), kGuideWebPageMessage},
      {"<htmlx>", kGuideEmptyMessage},
      {"<!doctypehtml>", kGuideEmptyMessage},
      {R"({"error":"Too many connections"})", kGuideEmptyMessage},
      {R"(<?xml version="1.0"?><tv></tv>)", kGuideEmptyMessage},
      {R"(<tv><programme start="20240101120000"><title>never closed</title></tv>)",
       kGuideEmptyMessage},
      {"", kGuideEmptyMessage},
      {"\x1f", kGuideEmptyMessage},
      {std::string("\x1f\x8b\x08\x00\x01\x02\x03\x04\x05\x06\x07\x08", 12), kGuideInvalidMessage},
      {gzip(kEdgeCases).substr(0, 200), kGuideInvalidMessage},
      {std::string("\x1f\x8b", 2), kGuideInvalidMessage},
  };
  for (const auto& [body, message] : cases) {
    for (const std::size_t piece : {1, 4096}) {
      // The error may come from a push or from finish, depending on where the pieces end;
      // read_guide reports both alike.
      EXPECT_EQ(read_guide(body, kNow, piece).error, message) << body;
    }
  }
  // A guide of programmes all outside the day is a guide, not an empty answer.
  EXPECT_EQ(read_guide(guide_titled("Old"), kNow + 7 * 86400).error, std::nullopt);
}

// A failure is remembered: later calls give the same message without looking at their input.
TEST(GuideReader, StaysFailedOnceTheGzipIsBroken) {
  GuideReader reader(kNow, std::nullopt);
  // Four bytes are only part of a gzip header, so there is nothing to refuse yet.
  EXPECT_TRUE(reader.push(std::string("\x1f\x8b\x08\x00", 4)));
  // "not de" fills the rest of the ten-byte header. The next byte, 'f' or 0x66, has both of its
  // block type bits set, a type deflate reserves.
  EXPECT_EQ(reader.push("not deflate at all, not at all").error(), kGuideInvalidMessage);
  // A valid guide is refused too, because the failure is checked before the piece is read.
  EXPECT_EQ(reader.push(guide_titled("A")).error(), kGuideInvalidMessage);
  EXPECT_EQ(reader.finish().error(), kGuideInvalidMessage);
}

// Compares the written text and not parsed values, so the order of the keys is checked as well.
// Without a description and an icon their keys are left out.
TEST(GuideProgramme, IsWrittenAsThePagesProgramme) {
  EXPECT_EQ(common::Json(GuideProgramme{"c", 1, 2, "T", std::nullopt, std::nullopt}).dump(),
            R"({"channel_id":"c","start":1,"stop":2,"title":"T"})");
  EXPECT_EQ(common::Json(GuideProgramme{"c", 1, 2, "T", "D", "I"}).dump(),
            R"({"channel_id":"c","start":1,"stop":2,"title":"T","description":"D","icon":"I"})");
}

// An unset or empty variable gives an empty path, which the test below takes as a reason to skip.
std::filesystem::path real_world_guides() {
  const char* root = std::getenv("ORVANE_SOURCE_DIR");
  if (root == nullptr || *root == '\0') return {};
  return std::filesystem::path(root) / ".." / "shared" / "testdata" / "real-world" / "xmltv";
}

// Read in binary so that line ends and bytes beyond ASCII arrive unchanged. A file that cannot be
// opened gives empty text, which the caller has to check for.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the page's own reader read of each sample, with its earliest start as now.
struct Sample {
  // Name within the samples folder, also used to check that the table covers the folder.
  std::string_view file;
  // Passed to the reader as its time, so old guides still have programmes within the day.
  std::int64_t now;
  // The number of programmes that fall in the window, which may be fewer than the file holds.
  std::size_t kept;
  // Compared by channel, start and title.
  GuideProgramme first;
  std::string_view last_channel;
  std::int64_t last_stop;
  // How the last programme's description (or, without one, its title) begins.
  std::string_view last_text;
};

// Built on the first call and shared afterwards, so the two loops over it below see the same rows.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> table{
      {"amp.xml",
       999039900,
       1,
       {"bbc2.bbc.co.uk", 999039900, 999043500, "Ampersand Land"},
       "bbc2.bbc.co.uk",
       999043500,
       "& hello && there & everyone <\n      &< <"},
      {"attrs.xml",
       999039900,
       1,
       {"bbc2.bbc.co.uk", 999039900, 999041400, "Attrib Rameau"},
       "bbc2.bbc.co.uk",
       999041400,
       "Attrib Rameau"},
      {"clump.xml",
       1019323500,
       2,
       {"foo", 1019323500, 1019325600, "First in clump"},
       "foo",
       1019325600,
       "Second in clump"},
      {"clump_extract.xml",
       1033718400,
       2,
       {"south-east.bbc1.bbc.co.uk", 1033718400, 1033720200, "Kilroy"},
       "south-east.bbc1.bbc.co.uk",
       1033722000,
       "BBC News; Weather"},
      {"clump_extract_1.xml",
       978393598,
       3,
       {"c", 978393598, 978393599, "A"},
       "c",
       978393599,
       "news"},
      {"dups.xml", 1009539060, 5, {"1", 1009539060, 1009539061, "A"}, "1", 1009539062, "B"},
      {"intervals.xml",
       1045400400,
       5,
       {"0", 1045400400, 1045404000, "On 'before' but not 'after' 13:30."},
       "0",
       1045404000,
       "Straightforward 'after' but not 'before'"},
      {"length.xml",
       1014505200,
       1,
       {"CNN", 1014505200, 1014507000, "News"},
       "CNN",
       1014507000,
       "Lots of news."},
      {"overlap.xml",
       946684800,
       1,
       {"a", 946684800, 946688400, "One hour long"},
       "a",
       946688400,
       "One hour long"},
      {"simple.xml",
       999039900,
       2,
       {"bbc2.bbc.co.uk", 999039900, 999043500, "The Phil Silvers Show"},
       "channel4.com",
       999078900,
       "Bobby tours with a comedy troupe who spe"},
      {"sort.xml",
       1008648300,
       2,
       {"carlton.com", 1008648300, 1008651600, "ITV Nightscreen"},
       "channel5.co.uk",
       1008649800,
       "High-speed footage, news and views from "},
      {"sort1.xml", 946684800, 6, {"1", 946684800, 946688400, "A"}, "1", 946688400, "F"},
      {"sort2.xml", 915148800, 3, {"2", 915148800, 915152400, "A"}, "2", 915152400, "C"},
      {"test.xml",
       960049980,
       1,
       {"3sat.de", 960049980, 960053580, "blah"},
       "3sat.de",
       960053580,
       "Blah Blah Blah."},
      {"test_empty.xml",
       1019308200,
       1,
       {"foo.com", 1019308200, 1019311800,
        "A programme with empty stuff that should not be written out again"},
       "foo.com",
       1019311800,
       "A programme with empty stuff that should"},
      {"test_livre.xml",
       1008093600,
       1,
       {"south-east.bbc1.bbc.co.uk", 1008093600, 1008097200, "\xC2\xA3"},
       "south-east.bbc1.bbc.co.uk",
       1008097200,
       "\xC2\xA3"},
      {"test_remove_some_overlapping.xml",
       1067065200,
       12,
       {"3", 1067065200, 1067076000, "Container A"},
       "3",
       1067076900,
       "Contained C 1"},
      {"test_sort_by_channel.xml",
       1045353600,
       2,
       {"0", 1045353600, 1045354200, "A"},
       "0",
       1045354200,
       "C"},
      {"whitespace.xml",
       999039900,
       5,
       {"foo.tv", 999039900, 999041700, "T"},
       "foo.tv",
       999043500,
       "Blah."},
      {"x-whatever.xml",
       999039900,
       2,
       {"bbc2.bbc.co.uk", 999039900, 999043500, "The Phil Silvers Show"},
       "channel4.com",
       999078900,
       "Bobby tours with a comedy troupe who spe"},
  };
  return table;
}

// Compares the first and last programme of each sample and the number kept, rather than each
// programme in full.
TEST(GuideReader, ReadsTheRealWorldSamplesAsThePageDid) {
  const auto folder = real_world_guides();
  if (folder.empty()) GTEST_SKIP() << "ORVANE_SOURCE_DIR is not set";
  for (const Sample& sample : samples()) {
    // Adds the file's name to any failure inside the loop.
    SCOPED_TRACE(std::string(sample.file));
    const std::string body = file_text(folder / sample.file);
    // Tells an unreadable file apart from a guide that was read wrongly.
    ASSERT_FALSE(body.empty());
    // Each sample is read both as it stands and compressed, with the same result expected.
    for (const std::string& bytes : {body, gzip(body)}) {
      const Read read = read_guide(bytes, sample.now, 100);
      EXPECT_EQ(read.error, std::nullopt);
      // Has to hold before front and back are used, since both need a list that is not empty.
      ASSERT_EQ(read.programmes.size(), sample.kept);
      const GuideProgramme& first = read.programmes.front();
      EXPECT_EQ(first.channel_id, sample.first.channel_id);
      EXPECT_EQ(first.start, sample.first.start);
      EXPECT_EQ(first.title, sample.first.title);
      const GuideProgramme& last = read.programmes.back();
      EXPECT_EQ(last.channel_id, sample.last_channel);
      EXPECT_EQ(last.stop, sample.last_stop);
      // The text is checked by its beginning only, and the title stands in when there is no
      // description.
      EXPECT_TRUE(last.description.value_or(last.title).starts_with(sample.last_text));
    }
  }
  // This sample holds no programme, so it has no row and is expected to fail.
  EXPECT_EQ(read_guide(file_text(folder / "empty.xml")).error, kGuideEmptyMessage);
  // Every sample guide has its row.
  std::set<std::string> files{"empty.xml"};
  for (const Sample& sample : samples()) files.emplace(sample.file);
  std::set<std::string> found;
  // A directory is listed in no fixed order, so the names are gathered in a set before they are
  // compared.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".xml") || name.ends_with(".xml.gz")) found.insert(name);
  }
  // Fails in both directions: for a file in the folder without a row, and for a row whose file is
  // not there.
  EXPECT_EQ(found, files);
}

}  // namespace
}  // namespace orvane::fetch
