// Differential check against the URL class of Node.js, which follows the same Standard: a list of
// hostile inputs must come out the same (the same href, or a failure on both sides).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/url.hpp"

namespace orvane::net {
namespace {

// One input with an optional base; a null `base` means the input is parsed on its own. Both are
// plain C strings, so a case cannot contain a NUL byte.
struct DifferentialCase {
  const char* input;
  const char* base = nullptr;
};

// The position ties each entry to its answer: the script returns one result per case in the same
// order, and the test compares by index. Entries have to be valid UTF-8, because the JSON
// library's dump throws on anything else.
const DifferentialCase kCases[] = {
    // Numeric hosts in every spelling, and the ones that only look numeric.
    {"http://0x7f.1/"},
    {"http://2130706433/"},
    {"http://0177.0.0.01/"},
    {"http://127.1/"},
    {"http://127.0.0.1./"},
    {"http://0X7F000001/"},
    {"http://0x7f.0x0.0x0.0x1/"},
    {"http://1.2.3.4.5/"},
    {"http://1.2.3.09/"},
    {"http://0x100000000/"},
    {"http://4294967295/"},
    {"http://4294967296/"},
    {"http://999999999999999999999/"},
    {"http://foo.0x4/"},
    {"http://foo.09/"},
    {"http://foo.1a/"},
    {"http://0x/"},
    {"http://1.0x/"},
    {"http://%31%32%37.0.0.1/"},
    {"http://%30x7f.1/"},
    {"http://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1/"},  // fullwidth digits
    {"http://256.256.256.256/"},
    {"http://1.2.3.256/"},
    {"http://1.2.65535/"},
    {"http://1.16777215/"},
    {"http://1.16777216/"},
    {"sc://1.2.3.4.5/"},
    // Backslashes, which special URLs read as slashes.
    {"http:\\\\example.com\\a\\b"},
    {"http:/\\/example.com/"},
    {"https:\\evil.com/"},
    {"http://a\\b@c/"},
    {"foo:\\\\x\\y"},
    {"\\\\server\\share\\f", "file:///C:/dir/x"},
    {"/\\evil.com/", "https://good.example/"},
    {"\\/evil.com/", "https://good.example/"},
    {"\\\\evil.com", "https://good.example/a"},
    // Tabs, newlines and surrounding controls vanish.
    {"ht\ttp://ex\nample.com/pa\rth"},
    {"http://example.com/\t?\tq=1\t#\tf"},
    {" \t\x01 http://x/ \n\x1f"},
    {"http://[::\t1]/"},
    {"http://ex ample.com/"},
    // Percent-encoded dots in paths and hosts.
    {"http://x/a/%2e%2E/b"},
    {"http://x/a/.%2e/b"},
    {"http://x/a/%2e/b"},
    {"http://x/%2e"},
    {"http://x/a/%2e./../c"},
    {"http://x/a/%2e%2e%2f/b"},
    {"http://example%2ecom/"},
    {"http://example%2Ecom%2e/"},
    {"http://ex%00ample.com/"},
    {"http://ex%25ample.com/"},
    {"non-special://x/a/%2e%2e/b"},
    {"%2e%2e/%2e%2e/x", "http://h/a/b/c"},
    // IPv6, IPv4-mapped and -compatible forms.
    {"http://[::ffff:127.0.0.1]/"},
    {"http://[::ffff:7f00:1]/"},
    {"http://[0:0:0:0:0:ffff:10.0.0.1]:8080/"},
    {"http://[::ffff:1.2.3]/"},
    {"http://[::ffff:256.0.0.1]/"},
    {"http://[::ffff:01.2.3.4]/"},
    {"http://[::127.0.0.1]/"},
    {"http://[::1:2:3:4:5:6:7]/"},
    {"http://[1::]/"},
    {"http://[1:0::0:1]/"},
    {"http://[FFFF::127.0.0.1]/"},
    {"http://[::1]:80/"},
    {"http://[::1]x/"},
    {"http://[::1%25eth0]/"},
    {"http://[1:2:3:4:5:6:7:8:9]/"},
    {"http://[::ffff:127.0.0.1.]/"},
    {"sc://[::1]/"},
    {"sc://[::1/"},
    // User information, ports and the rest.
    {"http://a@b@c/"},
    {"http://:@x/"},
    {"http://user:pa:ss@x/"},
    {"http://@x/"},
    {"http://x:0080/"},
    {"http://x:65535/"},
    {"http://x:65536/"},
    {"https://x:443/"},
    {"http://x:/"},
    {"http://x:8a/"},
    {"http://B\xc3\xbc"
     "cher.Example/"},
    {"http://xn--bcher-kva.example/"},
    {"http://\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3.com/"},
    {"http://x/?a='b'&c=\"d\""},
    {"sc://x/?a='b'"},
    {"javascript:alert(1)"},
    {"mailto:a@b.example?subject=hi#x"},
    {"../../../a", "http://x/b/c/d"},
    {"//evil.com", "https://x/"},
    {"?q", "http://x/a/b?old#frag"},
    {"#f", "data:text/plain,x"},
    {"file:///C|/a/../.."},
    {"file://localhost/etc/passwd"},
    {"file://LOCALHOST/x"},
    {"file:c:\\x\\..\\y"},
    {"file:/\\host/share"},
    {"blob:https://example.com/uuid"},
    {"web+demo:/.//not-a-host/"},
};

std::filesystem::path write_file(const std::string& name, const std::string& content) {
  // The process id keeps test runs that go on at the same time from overwriting each other's
  // files.
  const auto path = std::filesystem::temp_directory_path() /
                    ("orvane-url-differential-" + std::to_string(::getpid()) + "-" + name);
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // node is started.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Returns what the command writes to standard output. Only a failed popen gives nullopt: a command
// that the shell cannot find shows up as empty output instead, which the JSON check in the test
// then rejects.
std::optional<std::string> run_command(const std::string& command) {
  // The deleter runs pclose on every way out, and pclose waits for the child to end.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> chunk{};
  // fread returns 0 once the output has ended, which stops the loop. A short chunk is appended
  // with its real length.
  while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) {
    out.append(chunk.data(), n);
  }
  return out;
}

TEST(UrlParser, AgreesWithNodeOnHostileInputs) {
  nlohmann::json cases = nlohmann::json::array();
  for (const auto& c : kCases) {
    // A missing base travels as JSON null. The script turns it into undefined, since the URL
    // constructor would read null as the text "null" and reject it as a base.
    cases.push_back(
        {c.input, c.base == nullptr ? nlohmann::json(nullptr) : nlohmann::json(c.base)});
  }
  const auto cases_file = write_file("cases.json", cases.dump());
  // A thrown error becomes null in the mapped array, so a failed parse keeps its place and later
  // answers do not shift. process.argv starts with the node binary and the script path, which puts
  // the cases file at index 2.
  const auto script_file = write_file("run.js", R"(
const fs = require("fs");
const cases = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const hrefs = cases.map(([input, base]) => {
  try { return new URL(input, base ?? undefined).href; } catch { return null; }
});
process.stdout.write(JSON.stringify(hrefs));
)");
  const auto output = run_command("node " + script_file.string() + " " + cases_file.string());
  // Node has finished by now, because run_command closes its pipe before it returns. The files are
  // removed ahead of the first ASSERT, which would leave the function and skip the removal.
  std::filesystem::remove(cases_file);
  std::filesystem::remove(script_file);
  ASSERT_TRUE(output.has_value()) << "cannot run node";
  // With exceptions switched off, text that is not JSON gives a discarded value, for which
  // is_array answers false.
  const auto hrefs = nlohmann::json::parse(*output, nullptr, false);
  // Equal sizes make hrefs[i] valid for each index of the loop below.
  ASSERT_TRUE(hrefs.is_array() && hrefs.size() == std::size(kCases)) << "node answered " << *output;

  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    // Stays empty when the base does not parse, which counts as a failure just as node's URL
    // throws for a bad base.
    std::optional<Url> url;
    if (c.base == nullptr) {
      url = parse_url(c.input);
    } else if (const auto base = parse_url(c.base)) {
      url = parse_url(c.input, *base);
    }
    // The marker cannot be mistaken for an href, because a parsed scheme starts with a letter.
    const std::string ours = url ? url->href() : "<failure>";
    const std::string node = hrefs[i].is_string() ? hrefs[i].get<std::string>() : "<failure>";
    // dump escapes control characters, so tabs and newlines in an input stay visible in the
    // message.
    EXPECT_EQ(ours, node) << "input " << nlohmann::json(c.input).dump()
                          << (c.base ? ", base " + nlohmann::json(c.base).dump() : "");
  }
}

}  // namespace
}  // namespace orvane::net
