/*
 * Checks trim_white_space and split_lines with tables of literal inputs, needing no files or other
 * programs. Many cases sit at the edges: empty text, broken UTF-8 and lone carriage returns.
 */
#include "common/minisign_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::minisign {
namespace {

TEST(MinisignTrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  // In "key \xa0" the stray byte also shields the space before it, since trimming works inwards
  // from the end.
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b \r\n", "a b"},
      {"\xc2\xa0key\xe3\x80\x80", "key"},      // no-break and ideographic spaces
      {"\xe2\x80\xa8key\xc2\x85", "key"},      // line separator, next line
      {"key\xe2\x80\x8b", "key\xe2\x80\x8b"},  // a zero-width space is not white space
      {"key \xa0", "key \xa0"},                // a stray continuation byte stops trimming
      {" \xc2", "\xc2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

TEST(MinisignSplitLines, TakesACarriageReturnBeforeALineFeedAsPartOfTheSeparator) {
  using Lines = std::vector<std::string_view>;
  // Even an empty text has one line. In "a\r\r\n" only the carriage return next to the line feed
  // goes, and without a line feed, as in "a\rb\r", both stay.
  const struct {
    std::string_view text;
    Lines lines;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b", ""}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb\r", {"a\rb\r"}},
      {"a\r\r\n", {"a\r", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(split_lines(c.text), c.lines);
  }
}

}  // namespace
}  // namespace orvane::minisign
