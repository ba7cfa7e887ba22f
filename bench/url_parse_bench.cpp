// Times the URL operations of the outgoing request paths on a set of typical media-source URLs and
// prints each as a ratio to a baseline run in the same process (copying and scanning the same
// texts), so results compare across machines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "net/redact_url.hpp"
#include "net/redirect.hpp"
#include "net/target_check.hpp"
#include "net/url.hpp"

namespace {

using namespace orvane::net;

const std::vector<std::string> kUrls = {
    "http://user:secret@iptv.example.com:8080/live/user/secret/1001.ts",
    "http://iptv.example.com:8080/player_api.php?username=u&password=p&action=get_live_streams",
    "https://media.example.org/Videos/1234/stream.mp4?static=true&api_key=0123456789abcdef",
    "https://Plex.Example.NET:32400/library/sections/1/all?X-Plex-Token=abcdefghij",
    "http://192.168.1.20:8096/emby/Items?ParentId=5&Recursive=true",
    "http://[2001:db8::1]:8080/series/u/p/77.mp4",
    "https://b\xc3\xbc"
    "cher.example/guide/xmltv.xml.gz",
    "http://example.com/a/./b/../c/%2e%2e/d?x=1#frag",
};

volatile std::size_t g_sink = 0;

double nanoseconds_per_url(const std::function<std::size_t(const std::string&)>& work) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> rounds;
  for (int round = 0; round < 7; ++round) {
    constexpr int kRepeats = 20000;
    const auto start = Clock::now();
    std::size_t sink = 0;
    for (int i = 0; i < kRepeats; ++i) {
      for (const auto& url : kUrls) sink += work(url);
    }
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    g_sink = g_sink + sink;
    rounds.push_back(elapsed.count() / (kRepeats * static_cast<double>(kUrls.size())));
  }
  std::ranges::sort(rounds);
  return rounds[rounds.size() / 2];
}

}  // namespace

int main() {
  const auto base = parse_url("https://media.example.org/dir/list.m3u");
  const double baseline = nanoseconds_per_url([](const std::string& url) {
    std::string copy = url;
    return static_cast<std::size_t>(std::ranges::count(copy, '/'));
  });
  const std::pair<const char*, std::function<std::size_t(const std::string&)>> cases[] = {
      {"parse_url", [](const std::string& url) { return parse_url(url).has_value() ? 1u : 0u; }},
      {"parse_url with base",
       [&](const std::string& url) { return parse_url(url, *base).has_value() ? 1u : 0u; }},
      {"parse_url + href", [](const std::string& url) { return parse_url(url)->href().size(); }},
      {"redact_url", [](const std::string& url) { return redact_url(url).size(); }},
      {"resolve_redirect_url",
       [](const std::string& url) {
         return resolve_redirect_url("https://media.example.org/dir/list.m3u", url)->has_value()
                    ? 1u
                    : 0u;
       }},
      {"validate_proxy_target",
       [](const std::string& url) {
         return validate_proxy_target(url, true).has_value() ? 1u : 0u;
       }},
  };
  std::printf("baseline (copy and scan): %.1f ns per URL\n", baseline);
  for (const auto& [name, work] : cases) {
    const double ns = nanoseconds_per_url(work);
    std::printf("%-22s %8.1f ns per URL  %6.1fx baseline\n", name, ns, ns / baseline);
  }
}
