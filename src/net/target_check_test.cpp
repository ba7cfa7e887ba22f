#include "net/target_check.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <map>
#include <thread>

namespace orvane::net {
namespace {

namespace ip = boost::asio::ip;

constexpr const char* kOk = "";

struct TargetCase {
  const char* url;
  const char* with_private_allowed;  // kOk or the refusal text
  const char* with_private_refused;
};

const char* const kRefused = kTargetHostRefused.data();

const TargetCase kTargetCases[] = {
    // Always refused: loopback in every spelling, link-local, multicast, the special addresses,
    // documentation and shared address space.
    {"http://127.0.0.1:8080/x", kRefused, kRefused},
    {"http://127.255.0.9/x", kRefused, kRefused},
    {"http://LocalHost/x", kRefused, kRefused},
    {"http://localhost:8080/x", kRefused, kRefused},
    {"http://%6Cocalhost/x", kRefused, kRefused},
    {"http://\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x88\xef\xbd\x8f"
     "\xef\xbd\x93\xef\xbd\x94/x",  // fullwidth "localhost", which maps to "localhost"
     kRefused, kRefused},
    {"http://2130706433/x", kRefused, kRefused},
    {"http://0x7f.1/x", kRefused, kRefused},
    {"http://0177.0.0.1/x", kRefused, kRefused},
    {"http://[::1]/x", kRefused, kRefused},
    {"http://[0:0:0:0:0:0:0:1]/x", kRefused, kRefused},
    {"http://[::]/x", kRefused, kRefused},
    {"http://[fe80::1]/x", kRefused, kRefused},
    {"http://[febf::1]/x", kRefused, kRefused},
    {"http://[ff02::1]/x", kRefused, kRefused},
    {"http://[::ffff:127.0.0.1]/x", kRefused, kRefused},
    {"http://[::ffff:7f00:1]/x", kRefused, kRefused},
    {"http://[::ffff:169.254.1.1]/x", kRefused, kRefused},
    {"http://169.254.169.254/x", kRefused, kRefused},
    {"http://224.0.0.1/x", kRefused, kRefused},
    {"http://239.255.255.255/x", kRefused, kRefused},
    {"http://0.0.0.0/x", kRefused, kRefused},
    {"http://0/x", kRefused, kRefused},
    {"http://255.255.255.255/x", kRefused, kRefused},
    {"http://192.0.2.1/x", kRefused, kRefused},
    {"http://198.51.100.7/x", kRefused, kRefused},
    {"http://203.0.113.9/x", kRefused, kRefused},
    {"http://100.64.0.1/x", kRefused, kRefused},
    {"http://100.127.255.255/x", kRefused, kRefused},
    // Refused only when private networks are refused.
    {"http://10.1.2.3/x", kOk, kRefused},
    {"http://172.16.0.1/x", kOk, kRefused},
    {"http://172.31.255.255/x", kOk, kRefused},
    {"http://192.168.1.20:8096/x", kOk, kRefused},
    {"http://0.1.2.3/x", kOk, kRefused},
    {"http://192.0.0.8/x", kOk, kRefused},
    {"http://198.18.0.1/x", kOk, kRefused},
    {"http://198.19.255.255/x", kOk, kRefused},
    {"http://240.0.0.1/x", kOk, kRefused},
    {"http://255.255.255.254/x", kOk, kRefused},
    {"http://[fd00::5]/x", kOk, kRefused},
    {"http://[fc00::1]/x", kOk, kRefused},
    {"http://[2001:db8::1]/x", kOk, kRefused},
    {"http://[::ffff:10.0.0.1]/x", kOk, kRefused},
    {"http://[::ffff:192.168.0.1]/x", kOk, kRefused},
    // Allowed either way, IPv4-compatible forms included: they are not unwrapped.
    {"http://8.8.8.8/x", kOk, kOk},
    {"http://172.32.0.1/x", kOk, kOk},
    {"http://100.128.0.1/x", kOk, kOk},
    {"http://198.20.0.1/x", kOk, kOk},
    {"http://[2606:4700::1111]/x", kOk, kOk},
    {"http://[fec0::1]/x", kOk, kOk},
    {"http://[2001:db9::1]/x", kOk, kOk},
    {"http://[::ffff:8.8.8.8]/x", kOk, kOk},
    {"http://[::127.0.0.1]/x", kOk, kOk},
    {"http://[::10.0.0.1]/x", kOk, kOk},
    {"https://media.example/x", kOk, kOk},
    {"http://LOCALHOST./x", kOk, kOk},  // not the name "localhost": left to the lookup
    // The URL and its scheme come first.
    {"ftp://203.0.113.9/x", kTargetSchemeRefused.data(), kTargetSchemeRefused.data()},
    {"file:///C:/x", kTargetSchemeRefused.data(), kTargetSchemeRefused.data()},
    {"ws://127.0.0.1/x", kTargetSchemeRefused.data(), kTargetSchemeRefused.data()},
    {"no url here", kTargetUrlInvalid.data(), kTargetUrlInvalid.data()},
    {"", kTargetUrlInvalid.data(), kTargetUrlInvalid.data()},
    {"http://", kTargetUrlInvalid.data(), kTargetUrlInvalid.data()},
    {"http://h:65536/", kTargetUrlInvalid.data(), kTargetUrlInvalid.data()},
    {"http://%zz/", kTargetUrlInvalid.data(), kTargetUrlInvalid.data()},
    {"http://256.0.0.1/", kTargetUrlInvalid.data(), kTargetUrlInvalid.data()},
};

std::string outcome_text(const std::expected<ValidatedTarget, std::string>& outcome) {
  return outcome ? std::string(kOk) : outcome.error();
}

TEST(ValidateProxyTarget, JudgesEveryUrlWithBothFlags) {
  for (const auto& c : kTargetCases) {
    EXPECT_EQ(outcome_text(validate_proxy_target(c.url, true)), c.with_private_allowed) << c.url;
    EXPECT_EQ(outcome_text(validate_proxy_target(c.url, false)), c.with_private_refused) << c.url;
  }
}

TEST(ValidateProxyTarget, AnswersTheParsedHostPortAndLiteral) {
  const auto named = validate_proxy_target(
      "HTTPS://B\xc3\xbc"
      "cher.Example/x",
      true);
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->host, "xn--bcher-kva.example");
  EXPECT_EQ(named->port, 443);
  EXPECT_FALSE(named->literal.has_value());

  const auto v6 = validate_proxy_target("http://[2606:4700:0::1111]:8443/x", true);
  ASSERT_TRUE(v6.has_value());
  EXPECT_EQ(v6->host, "[2606:4700::1111]");
  EXPECT_EQ(v6->port, 8443);
  EXPECT_EQ(v6->literal, ip::make_address("2606:4700::1111"));

  const auto v4 = validate_proxy_target("http://0x8.8.2056/x", true);
  ASSERT_TRUE(v4.has_value());
  EXPECT_EQ(v4->host, "8.8.8.8");
  EXPECT_EQ(v4->port, 80);
}

// Runs one check to its end: the caller's task on an io_context of this thread, the lookup on a
// pool of its own.
std::expected<CheckedTarget, std::string> run_check(const std::string& url, bool allow_private,
                                                    HostResolver resolver) {
  boost::asio::io_context io;
  boost::asio::thread_pool blocking(1);
  std::optional<std::expected<CheckedTarget, std::string>> result;
  boost::asio::co_spawn(
      io, check_target_host(url, allow_private, blocking.get_executor(), std::move(resolver)),
      [&](std::exception_ptr error, std::expected<CheckedTarget, std::string> r) {
        if (error) std::rethrow_exception(error);
        result = std::move(r);
      });
  io.run();
  blocking.join();
  return result.value();
}

HostResolver mapping_resolver(std::map<std::string, std::vector<std::string>> names) {
  return [names = std::move(names)](const std::string& host, std::uint16_t) {
    std::vector<ip::address> addresses;
    if (const auto found = names.find(host); found != names.end()) {
      for (const auto& text : found->second) addresses.push_back(ip::make_address(text));
    }
    return addresses;
  };
}

HostResolver unused_resolver() {
  return [](const std::string& host, std::uint16_t) {
    ADD_FAILURE() << "looked up " << host;
    return std::vector<ip::address>{};
  };
}

std::vector<ip::tcp::endpoint> endpoints(std::initializer_list<const char*> addresses,
                                         std::uint16_t port) {
  std::vector<ip::tcp::endpoint> out;
  for (const char* address : addresses) out.emplace_back(ip::make_address(address), port);
  return out;
}

TEST(CheckTargetHost, PassesValidationRefusalsOn) {
  for (const auto& c : kTargetCases) {
    for (const bool allow_private : {true, false}) {
      const std::string expected = allow_private ? c.with_private_allowed : c.with_private_refused;
      if (expected.empty()) continue;
      const auto result = run_check(c.url, allow_private, unused_resolver());
      EXPECT_EQ(result ? std::string(kOk) : result.error(), expected) << c.url;
    }
  }
}

TEST(CheckTargetHost, AnswersALiteralWithoutLookup) {
  const auto v4 = run_check("http://8.8.8.8:8080/x", false, unused_resolver());
  ASSERT_TRUE(v4.has_value()) << v4.error();
  EXPECT_EQ(v4->host, "8.8.8.8");
  EXPECT_EQ(v4->addresses, endpoints({"8.8.8.8"}, 8080));

  const auto v6 = run_check("https://[2606:4700::1111]/x", false, unused_resolver());
  ASSERT_TRUE(v6.has_value()) << v6.error();
  EXPECT_EQ(v6->host, "[2606:4700::1111]");
  EXPECT_EQ(v6->addresses, endpoints({"2606:4700::1111"}, 443));
}

TEST(CheckTargetHost, AnswersEveryResolvedAddressInOrderWithThePort) {
  const auto resolver = mapping_resolver({
      {"media.example", {"93.184.216.34", "2606:2800:220:1::1", "93.184.216.35"}},
      {"lan.example", {"192.168.1.5", "10.0.0.7"}},
      {"xn--bcher-kva.example", {"93.184.216.34"}},
  });
  const auto media = run_check("https://media.example:8443/live", false, resolver);
  ASSERT_TRUE(media.has_value()) << media.error();
  EXPECT_EQ(media->host, "media.example");
  EXPECT_EQ(media->addresses,
            endpoints({"93.184.216.34", "2606:2800:220:1::1", "93.184.216.35"}, 8443));

  const auto lan = run_check("http://lan.example/", true, resolver);
  ASSERT_TRUE(lan.has_value()) << lan.error();
  EXPECT_EQ(lan->addresses, endpoints({"192.168.1.5", "10.0.0.7"}, 80));

  const auto idn = run_check(
      "http://B\xc3\xbc"
      "cher.example/",
      true, resolver);
  ASSERT_TRUE(idn.has_value()) << idn.error();
  EXPECT_EQ(idn->host, "xn--bcher-kva.example");
}

TEST(CheckTargetHost, RefusesTheWholeTargetForOneBlockedAddress) {
  const auto resolver = mapping_resolver({
      {"mixed.example", {"93.184.216.34", "127.0.0.1"}},
      {"mapped.example", {"2606:2800:220:1::1", "::ffff:127.0.0.1"}},
      {"lan.example", {"93.184.216.34", "192.168.1.5"}},
      {"localhost.", {"127.0.0.1"}},
  });
  for (const bool allow_private : {true, false}) {
    for (const char* url : {"http://mixed.example/", "http://mapped.example/",
                            "http://LOCALHOST./x", "http://localhost./x"}) {
      const auto result = run_check(url, allow_private, resolver);
      EXPECT_EQ(result ? std::string(kOk) : result.error(), kTargetBlockedNetwork) << url;
    }
  }
  EXPECT_TRUE(run_check("http://lan.example/", true, resolver).has_value());
  const auto lan = run_check("http://lan.example/", false, resolver);
  EXPECT_EQ(lan ? std::string(kOk) : lan.error(), kTargetBlockedNetwork);
}

TEST(CheckTargetHost, ReportsAFailedOrEmptyLookup) {
  const auto empty = run_check("http://empty.example/", true, mapping_resolver({}));
  EXPECT_EQ(empty ? std::string(kOk) : empty.error(), kTargetUnresolved);

  EXPECT_TRUE(validate_proxy_target("http://does-not-exist.invalid/x", false).has_value());
  const auto missing = run_check("http://does-not-exist.invalid/x", false, system_host_resolver());
  EXPECT_EQ(missing ? std::string(kOk) : missing.error(), kTargetUnresolved);
}

TEST(CheckTargetHost, LooksUpOnTheBlockingPool) {
  const auto caller = std::this_thread::get_id();
  std::thread::id lookup_thread;
  const auto result =
      run_check("http://media.example/", true, [&](const std::string&, std::uint16_t) {
        lookup_thread = std::this_thread::get_id();
        return std::vector<ip::address>{ip::make_address("93.184.216.34")};
      });
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(lookup_thread, std::thread::id{});
  EXPECT_NE(lookup_thread, caller);
}

TEST(SystemHostResolver, ResolvesLocalhostAndTheCheckRefusesIt) {
  const auto addresses = system_host_resolver()("localhost", 80);
  ASSERT_FALSE(addresses.empty());
  for (const auto& address : addresses) EXPECT_TRUE(address.is_loopback()) << address;
  // Spelt with a trailing dot the name is not "localhost"; whatever the system answers for it,
  // loopback or nothing, the target is refused.
  const auto result = run_check("http://localhost./x", true, system_host_resolver());
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error() == kTargetBlockedNetwork || result.error() == kTargetUnresolved)
      << result.error();
}

}  // namespace
}  // namespace orvane::net
