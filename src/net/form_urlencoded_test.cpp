/*
 * Checks parsing and serialising separately against fixed texts, with no round trip between them.
 */
#include "net/form_urlencoded.hpp"

#include <gtest/gtest.h>

namespace orvane::net {
namespace {

TEST(FormUrlencoded, ParsesPiecesAsTheStandardSays) {
  // The byte FF is never valid in UTF-8, so its value is expected as U+FFFD, the bytes EF BF BD.
  const std::vector<FormPair> expected = {
      {"a", "1"}, {"flag", ""}, {"a b", "c+d=e"}, {"", "x"}, {"\xc3\xa9", "\xef\xbf\xbd"}};
  EXPECT_EQ(parse_form_urlencoded("a=1&&flag&a%20b=c%2Bd=e&=x&%C3%A9=%FF&"), expected);
  EXPECT_TRUE(parse_form_urlencoded("").empty());
  EXPECT_TRUE(parse_form_urlencoded("&&").empty());
}

TEST(FormUrlencoded, SerializesWithPlusForSpaceAndFewSafeBytes) {
  EXPECT_EQ(serialize_form_urlencoded({{"a b", "<x>"}, {"*-._", "~!'()"}, {"\xc3\xa9", ""}}),
            "a+b=%3Cx%3E&*-._=%7E%21%27%28%29&%C3%A9=");
  EXPECT_EQ(serialize_form_urlencoded({}), "");
}

}  // namespace
}  // namespace orvane::net
