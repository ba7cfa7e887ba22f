/*
 * Pins down which request headers count as range or conditional headers, and how a request is
 * rendered as an access line, including the range value picked for it.
 */
#include "stream_proxy/upstream_headers.hpp"

#include <gtest/gtest.h>

#include "stream_proxy/access_line.hpp"

namespace orvane::stream_proxy {
namespace {

namespace http = boost::beast::http;

TEST(ForwardedRangeHeader, IsOneOfFourNamesInAnyCase) {
  for (const char* name : {"range", "Range", "IF-RANGE", "if-none-match", "If-Modified-Since"}) {
    EXPECT_TRUE(is_forwarded_range_header(name)) << name;
  }
  for (const char* name : {"ranges", "if-match", "cookie", "authorization", "accept", ""}) {
    EXPECT_FALSE(is_forwarded_range_header(name)) << name;
  }
}

TEST(AccessLine, ShowsTheRangeQuotedAndEscapedOrNone) {
  const std::string target = "http://media.test/a.ts";
  EXPECT_EQ(access_line("GET", target, std::nullopt),
            "[stream-proxy] GET target=http://media.test/a.ts range=None");
  EXPECT_EQ(access_line("HEAD", target, "bytes=0-"),
            "[stream-proxy] HEAD target=http://media.test/a.ts range=Some(\"bytes=0-\")");
  // The two path segments before the file name are expected to come out as percent-encoded
  // placeholders, so "name" and "secret" do not appear in the line.
  EXPECT_EQ(access_line("GET", "http://h:8080/name/secret/7.ts", std::nullopt),
            "[stream-proxy] GET target=http://h:8080/%3Cuser%3E/%3Cpassword%3E/7.ts range=None");
  // Quotes, backslashes and tabs are escaped, while the apostrophe stays as it is.
  EXPECT_EQ(access_line("GET", target, "a\"b\\c\td'e"),
            "[stream-proxy] GET target=http://media.test/a.ts range=Some(\"a\\\"b\\\\c\\td'e\")");
}

TEST(AccessLine, TakesTheFirstRangeOnlyWhenPrintable) {
  http::fields request;
  EXPECT_EQ(range_for_log(request), std::nullopt);
  // Inserting twice keeps both fields, so this checks that the first one wins. Its tab does not
  // disqualify it, whereas the byte 0x80 below does.
  request.insert(http::field::range, "bytes\t=5-");
  request.insert(http::field::range, "bytes=9-");
  EXPECT_EQ(range_for_log(request), "bytes\t=5-");
  http::fields binary;
  binary.insert(http::field::range, "bytes=\x80-");
  EXPECT_EQ(range_for_log(binary), std::nullopt);
}

}  // namespace
}  // namespace orvane::stream_proxy
