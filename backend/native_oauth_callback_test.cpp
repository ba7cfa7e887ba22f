/*
 * Checks the address that native_oauth_redirect builds from a provider's query. Each case goes
 * through parse_query first, so the tests cover decoding and renewed encoding together, and
 * compare the complete address, including the order of its parameters.
 */
#include "native_oauth_callback.hpp"

#include <gtest/gtest.h>

#include "query_string.hpp"

namespace orvane::backend {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A query that fails
// to parse is reported and the test goes on with no parameters.
std::string redirect_for(std::string_view query) {
  auto params = parse_query(query);
  EXPECT_TRUE(params.has_value()) << query;
  return native_oauth_redirect(params.value_or(QueryParams{}));
}

TEST(NativeOAuthCallback, ForwardsOnlyStateWithCodeOrError) {
  struct Case {
    std::string_view query;
    std::string_view location;
  };
  // `state` comes first in each expected address, whatever its place in the query. A key with an
  // empty value is treated like a missing one. `User+said+no` is decoded to spaces and comes out
  // with %20, so the texts need not match byte for byte.
  for (const Case& c : std::initializer_list<Case>{
           {"state=abc&code=xyz", "orvane://oauth-callback?state=abc&code=xyz"},
           {"code=xyz&state=abc&scope=email&authuser=0&prompt=consent",
            "orvane://oauth-callback?state=abc&code=xyz"},
           {"state=abc&error=access_denied&error_description=User+said+no",
            "orvane://"
            "oauth-callback?state=abc&error=access_denied&error_description=User%20said%20no"},
           {"state=abc&error=access_denied",
            "orvane://oauth-callback?state=abc&error=access_denied"},
           // An error wins over a code that came with it.
           {"state=abc&code=xyz&error=server_error",
            "orvane://oauth-callback?state=abc&error=server_error"},
           // Neither: the program reports the missing code itself.
           {"state=abc", "orvane://oauth-callback?state=abc"},
           {"", "orvane://oauth-callback"},
           {"code=&error=&state=", "orvane://oauth-callback"},
           // The first of repeated keys counts; the others go nowhere.
           {"state=one&state=two&code=a&code=b", "orvane://oauth-callback?state=one&code=a"},
       }) {
    EXPECT_EQ(redirect_for(c.query), c.location) << c.query;
  }
}

// In the first case `a%26code%3Devil` decodes to `a&code=evil`; written out undecorated it would
// add a second `code`. Likewise a decoded CR LF would break the Location header, and a decoded #
// would start a fragment. Encoding again keeps each value whole, including the zero byte and the
// non-ASCII bytes of the last case.
TEST(NativeOAuthCallback, HostileValuesStayInsideTheirOwnParameter) {
  struct Case {
    std::string_view query;
    std::string_view location;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"state=a%26code%3Devil&code=real",
            "orvane://oauth-callback?state=a%26code%3Devil&code=real"},
           {"state=s&code=x%0D%0ALocation%3A%20https%3A%2F%2Fevil.test",
            "orvane://oauth-callback?state=s&code=x%0D%0ALocation%3A%20https%3A%2F%2Fevil.test"},
           {"state=s&code=c%23frag%3Fq%3D1",
            "orvane://oauth-callback?state=s&code=c%23frag%3Fq%3D1"},
           {"redirect_uri=https%3A%2F%2Fevil.test&next=%2F%2Fevil.test&state=s&code=c",
            "orvane://oauth-callback?state=s&code=c"},
           {"state=%C3%A9t%C3%A9&code=%00", "orvane://oauth-callback?state=%C3%A9t%C3%A9&code=%00"},
       }) {
    EXPECT_EQ(redirect_for(c.query), c.location) << c.query;
  }
}

}  // namespace
}  // namespace orvane::backend
