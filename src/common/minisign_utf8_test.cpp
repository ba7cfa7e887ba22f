/*
 * Checks as_utf8 on well-formed and ill-formed bytes, and describe on the errors it returns. The
 * ill-formed cases pin down both parts of the error position: how many bytes were good, and how
 * long the bad sequence is.
 */
#include "common/minisign_utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane::minisign {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(MinisignUtf8, AcceptsWellFormedText) {
  // The last text joins U+FFFF and U+10FFFF, the highest code points of three and four bytes.
  for (const std::string_view text : {"", "plain ascii\n", "caf\xc3\xa9", "\xe2\x82\xac 5",
                                      "\xf0\x9f\x98\x80", "\xef\xbf\xbf\xf4\x8f\xbf\xbf"}) {
    SCOPED_TRACE(text);
    const auto checked = as_utf8(bytes_of(text));
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(*checked, text);
  }
}

TEST(MinisignUtf8, FindsTheFirstIllFormedSequence) {
  const struct {
    // Some literals are split because "\x82a" would be read as a single escape.
    std::string_view text;
    std::size_t valid_up_to;
    // Counts the bytes accepted before the sequence went wrong, and at least 1. E0 allows only
    // A0..BF next, so E0 80 80 gives 1; E2 82 followed by a letter gives 2.
    std::optional<std::size_t> error_len;
  } cases[] = {
      {"\xff", 0, 1},
      {"ab\x80", 2, 1},
      {"\xc0\x80", 0, 1},          // overlong form of U+0000
      {"\xe0\x80\x80", 0, 1},      // overlong three-byte form
      {"\xed\xa0\x80", 0, 1},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 1},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 0, 1},  // no such lead byte
      {"x\xe2\x82"
       "a",
       1, 2},  // a sequence cut short by another character
      {"\xf0\x9f\x98"
       "A",
       0, 3},
      {"ok\xe2\x82", 2, std::nullopt},  // the bytes end inside a sequence
      {"\xf0\x9f\x98", 0, std::nullopt},
      {"\xc3", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const auto checked = as_utf8(bytes_of(c.text));
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().valid_up_to, c.valid_up_to);
    EXPECT_EQ(checked.error().error_len, c.error_len);
  }
}

TEST(MinisignUtf8, DescribesTheBytesAndWhereTheyGoWrong) {
  EXPECT_EQ(describe(as_utf8(bytes_of("h\xff")).error()),
            "InvalidUtf8 { bytes: [104, 255], valid_up_to: 1, error_len: Some(1) }");
  // 0xE2 and 0x82 appear in decimal, as 226 and 130.
  EXPECT_EQ(describe(as_utf8(bytes_of("\xe2\x82")).error()),
            "InvalidUtf8 { bytes: [226, 130], valid_up_to: 0, error_len: None }");
}

}  // namespace
}  // namespace orvane::minisign
