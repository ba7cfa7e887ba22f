#include "net/redirect.hpp"

#include <gtest/gtest.h>

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

namespace orvane::net {
namespace {

namespace http = boost::beast::http;

constexpr const char* kBase = "https://media.example/dir/list.m3u";

struct RedirectCase {
  const char* base;
  const char* location;
  RedirectResolution outcome;
};

std::unexpected<std::string> error(const char* text) { return std::unexpected(std::string(text)); }

TEST(ResolveRedirectUrl, ResolvesTheLocationAgainstTheRequestedUrl) {
  const RedirectCase cases[] = {
      {kBase, "next.m3u", "https://media.example/dir/next.m3u"},
      {kBase, "/x", "https://media.example/x"},
      {kBase, "//other.example/y", "https://other.example/y"},
      {kBase, "http://elsewhere.example:8080/z?q=1", "http://elsewhere.example:8080/z?q=1"},
      {kBase, "../up.m3u", "https://media.example/up.m3u"},
      {kBase, "?page=2", "https://media.example/dir/list.m3u?page=2"},
      {kBase, "#part", "https://media.example/dir/list.m3u#part"},
      {kBase, "", "https://media.example/dir/list.m3u"},
      {"https://media.example/dir/list.m3u#top", "next.m3u", "https://media.example/dir/next.m3u"},
      {kBase, "next\t.m3u", "https://media.example/dir/next.m3u"},
      {kBase, "next\x7f.m3u", error("redirect location is invalid")},
      {kBase, "next\n.m3u", error("redirect location is invalid")},
      {kBase, "caf\xc3\xa9.m3u", error("redirect location is invalid")},
      {kBase, "http://[::1", error("redirect location is invalid")},
      {kBase, "https://host:99999/", error("redirect location is invalid")},
      {"not a url", "next.m3u", error("redirect base URL is invalid")},
      {"not a url", "http://fine.example/", error("redirect base URL is invalid")},
      {"not a url", "next\x7f", error("redirect location is invalid")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_redirect_url(c.base, std::string_view(c.location)), c.outcome)
        << c.base << " + " << c.location;
  }
}

TEST(ResolveRedirectUrl, ReadsTheFirstLocationHeaderWhateverTheStatus) {
  http::response<http::empty_body> response{http::status::ok, 11};
  EXPECT_EQ(resolve_redirect_url(kBase, response), RedirectResolution(std::nullopt));
  EXPECT_EQ(resolve_redirect_url("not a url", response), RedirectResolution(std::nullopt));

  response.insert(http::field::location, "first.m3u");
  response.insert(http::field::location, "second.m3u");
  EXPECT_EQ(resolve_redirect_url(kBase, response),
            RedirectResolution("https://media.example/dir/first.m3u"));
}

}  // namespace
}  // namespace orvane::net
