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
  EXPECT_EQ(access_line("GET", "id1", target, std::nullopt),
            "[stream-proxy] GET id=id1 target=http://media.test/a.ts range=None");
  EXPECT_EQ(access_line("HEAD", "id1", target, "bytes=0-"),
            "[stream-proxy] HEAD id=id1 target=http://media.test/a.ts range=Some(\"bytes=0-\")");
  EXPECT_EQ(access_line("GET", "i", target, "a\"b\\c\td'e"),
            "[stream-proxy] GET id=i target=http://media.test/a.ts range=Some(\"a\\\"b\\\\c\\td'e\")");
}

TEST(AccessLine, TakesTheFirstRangeOnlyWhenPrintable) {
  http::fields request;
  EXPECT_EQ(range_for_log(request), std::nullopt);
  request.insert(http::field::range, "bytes\t=5-");
  request.insert(http::field::range, "bytes=9-");
  EXPECT_EQ(range_for_log(request), "bytes\t=5-");
  http::fields binary;
  binary.insert(http::field::range, "bytes=\x80-");
  EXPECT_EQ(range_for_log(binary), std::nullopt);
}

}  // namespace
}  // namespace orvane::stream_proxy
