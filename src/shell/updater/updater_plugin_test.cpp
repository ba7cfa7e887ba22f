// The updater plug-in end to end: a manifest and packages on an HTTPS server on 127.0.0.1, signed
// for each test by the minisign program, installed into a scratch install folder.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

#include "common/minisign_test_support.hpp"
#include "net/target_check.hpp"
#include "net/testing/test_http_server.hpp"
#include "shell/plugins/plugins.hpp"

namespace orvane::shell {

// Both sides of an answer are JSON and are dumped as such, so an error text prints with its
// quotes.
void PrintTo(const InvokeAnswer& answer, std::ostream* out) {
  *out << (answer ? "ok " + answer->dump() : "error " + answer.error().dump());
}

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using minisign::testing::base64;
using minisign::testing::read_file;
using minisign::testing::TempDir;
using minisign::testing::write_file;
using net::testing::TestCa;
using net::testing::TestHttpServer;
using net::testing::TestReply;

// One entry of a made package. For a hard link `type` is passed over and `content` names an
// earlier entry by its path in the archive, while a symbolic link's target is relative to the
// folder that holds the link.
struct Entry {
  std::string path;
  unsigned type = AE_IFREG;
  std::string content;  // a file's bytes, or a link's target
  unsigned mode = 0644;
  bool hard_link = false;
};

// A .tar.gz of the entries as a release tool writes it.
std::string make_package(const fs::path& dir, const std::vector<Entry>& entries) {
  // The same file is written over on each call. Only its bytes are answered, so packages made
  // earlier in a test stay as they were.
  const fs::path file = dir / "made.tar.gz";
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  EXPECT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    // A hard link goes in as a regular entry with neither size nor data, because its bytes are
    // those of the entry it names.
    if (e.hard_link) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.content.c_str());
    } else {
      archive_entry_set_filetype(entry, e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.content.c_str());
      // A tar header comes before the data and states its length, so the size must be known before
      // the header is written. Links, folders and pipes carry no data and get none.
      if (e.type == AE_IFREG)
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.path;
    // `type` stays AE_IFREG by default for a hard link too, hence the second condition.
    if (e.type == AE_IFREG && !e.hard_link)
      archive_write_data(writer, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressed tail and the end of the archive, so the file may be read back
  // only after this.
  archive_write_close(writer);
  archive_write_free(writer);
  return read_file(file);
}

// Every path below the folder with its kind and content, to compare folders before and after.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // The map is sorted by path, so two snapshots compare equal whatever order the file system lists
  // its entries in. Permissions are not recorded; a test that cares about them has to look itself.
  std::map<std::string, std::string> found;
  // The iterator does not follow links to folders by default, so such a link is recorded but what
  // lies behind it is not.
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    const auto name = item.path().lexically_relative(folder).string();
    // Links must be asked about first: is_regular_file follows them, and lib/libmpv.so would
    // otherwise be recorded as a file with its target's content.
    if (item.is_symlink()) {
      found[name] = "link " + fs::read_symlink(item.path()).string();
    } else if (item.is_regular_file()) {
      // Large files by their size, so that a failure stays readable.
      const auto content = read_file(item.path());
      // Up to 64 bytes the content itself is compared, above that only the length.
      found[name] = content.size() > 64 ? "file of " + std::to_string(content.size()) + " bytes"
                                        : "file " + content;
    } else {
      found[name] = "folder";
    }
  }
  return found;
}

// Holds an old program in the install folder, the server that offers updates and the plug-in under
// test. A test publishes a package, sends commands through call() and then compares folders and
// events. The emitter may run on a thread of the runtime while the test reads, so both go through
// events_lock_.
class UpdaterPlugin : public ::testing::Test {
 protected:
  // Leaves a program of version 0.18.1 in place with one file beside it in share, which lets a
  // test tell a replaced folder from one that was merely written over.
  UpdaterPlugin() {
    fs::create_directories(install_ / "share");
    write_file(install_ / "orvane", "old program");
    write_file(install_ / "share" / "notes", "old notes");
    app_.set_event_emitter(
        [this](std::string_view event, const Json& payload) -> std::expected<void, std::string> {
          std::lock_guard lock(events_lock_);
          events_.emplace_back(event, payload);
          return {};
        });
    start_updater();
  }

  // (Re)starts the plug-in with the fixture's updater settings.
  void start_updater() {
    // The client's TLS context is built from the certificate of the same CA that issued the
    // server's certificate for updates.test.
    auto tls = net::make_tls_client_context(ca_.certificate_pem());
    // The test's name resolves to a private stand-in address, which the check admits here; only
    // after the check is it swapped for 127.0.0.1, where the server listens.
    fetch::FetchEnvironment env{
        .check_target = [blocking = app_.runtime().blocking_executor()](const std::string& url)
            -> asio::awaitable<std::expected<net::CheckedTarget, std::string>> {
          auto checked = co_await net::check_target_host(
              url, true, blocking, [](const std::string& host, std::uint16_t) {
                // Any other host gets an empty address list, so a request to a name the test did
                // not plan for has nowhere to go.
                return host == "updates.test" ? std::vector{asio::ip::make_address("10.77.0.1")}
                                              : std::vector<asio::ip::address>{};
              });
          if (checked) {
            for (auto& endpoint : checked->addresses) {
              endpoint.address(asio::ip::make_address("127.0.0.1"));
            }
          }
          co_return checked;
        },
        .tls = tls.value(),
    };
    // A test that changes config_ calls start_updater again, since the settings are handed over
    // here, when the updater is made.
    plugin_ = make_updater_plugin(
        app_,
        std::make_shared<updater::Updater>(config_, std::move(env),
                                           app_.runtime().blocking_executor()),
        "linux-x86_64");
  }

  // Signs the package with the release key and answers the manifest's `signature`.
  std::string sign(const std::string& package) {
    // The minisign program signs files, not memory, so the package goes to disk first. The
    // signature's text is then wrapped in Base64, the form the updater wants in the manifest.
    const fs::path file = dir_.path() / "signed.tar.gz";
    write_file(file, package);
    return base64(minisign::testing::sign(key_, file, minisign::testing::SignatureForm::Prehashed));
  }

  // Serves a manifest and the package it points to. `target` changes only the platform key in the
  // manifest, not the package's name in the URL. `stall_after` goes on to the server's reply for
  // the package alone, so the manifest still arrives whole. Tests publish the same version
  // repeatedly and count on the newest routes being the ones served.
  void publish(std::string version, std::string package, std::string signature,
               std::string target = "linux-x86_64", std::optional<std::uint64_t> stall_after = {}) {
    const Json manifest = {
        {"version", version},
        {"notes", "Fixes"},
        {"pub_date", "2026-12-31T02:00:00Z"},
        {"platforms",
         {{target,
           {{"url", server_.origin("updates.test") + "/orvane_" + version + "_linux-x86_64.tar.gz"},
            {"signature", signature}}}}},
    };
    server_.route("/downloads/orvane/latest/update.json",
                  [text = manifest.dump()](const auto&) { return TestReply{.body = text}; });
    // The handler owns the package and copies it into each reply, so it can be fetched more than
    // once.
    server_.route(
        "/orvane_" + version + "_linux-x86_64.tar.gz",
        [package = std::move(package), stall_after](const auto&) {
          return TestReply{.body = package, .stall_after = stall_after};
        });
  }

  // Sends one command as the window "main" and blocks the test until the resolver is answered,
  // possibly from a thread of the runtime. The promise is shared because it cannot be copied
  // itself, while the lambda that holds it then can be.
  InvokeAnswer call(std::string command, Json args) {
    auto answered = std::make_shared<std::promise<InvokeAnswer>>();
    auto future = answered->get_future();
    plugin_(PluginCall{std::move(command), InvokeArgs(std::move(args)), {}, "main"},
            Resolver([answered](InvokeAnswer answer) { answered->set_value(std::move(answer)); }));
    return future.get();
  }

  // check, then download_and_install of the handle it answered.
  InvokeAnswer check_and_install() {
    // An error, or the null that means no update is offered, goes back unchanged and nothing is
    // downloaded. A finished install also answers null, so a test that must tell the two apart
    // looks at the folder.
    const auto handle = call("check", {{"target", "linux-x86_64"}});
    if (!handle || handle->is_null()) return handle;
    return call("download_and_install",
                {{"onEvent", "updater://download/1"}, {"rid", handle->at("rid")}});
  }

  // Answers a copy, so the caller can walk through it without holding the lock.
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard lock(events_lock_);
    return events_;
  }

  // The order of the members matters, as each is built from earlier ones: the key pair is written
  // into dir_, the server's certificate comes from ca_, and config_ needs server_, key_ and
  // install_.
  TempDir dir_;
  minisign::testing::KeyPair key_ = minisign::testing::generate_key_pair(dir_.path(), "release");
  TestCa ca_;
  TestHttpServer server_{ca_.issue({"updates.test"})};
  // The folder gets a parent of its own, so that anything left beside the program shows up in a
  // snapshot of that parent.
  fs::path install_ = dir_.path() / "apps" / "orvane";
  updater::UpdaterConfig config_{
      .endpoint = server_.origin("updates.test") + "/downloads/orvane/latest/update.json",
      .public_key = base64(read_file(key_.public_key)),
      .current_version = {0, 18, 1, "", ""},
      .install_folder = install_,
  };
  // The application folders do not exist, so these tests cannot touch a user's real ones.
  App app_{AppFolders{fs::path("/nonexistent/config"), fs::path("/nonexistent/data"),
                      fs::path("/nonexistent/cache")},
           {.async = 1, .blocking = 1}};
  std::mutex events_lock_;
  std::vector<std::pair<std::string, Json>> events_;
  PluginHandler plugin_;
};

TEST_F(UpdaterPlugin, InstallsASignedNewerPackageInPlaceOfTheProgramFolder) {
  const std::string big(300'000, 'x');
  // The package has the kinds of entry that must be accepted: a folder, files, a link to a
  // neighbour, a link that climbs but stays inside (../orvane from lib is orvane) and a hard link.
  const auto package = make_package(
      dir_.path(), {
                       {.path = "./", .type = AE_IFDIR, .mode = 0755},
                       {.path = "./orvane", .content = "new program", .mode = 0755},
                       {.path = "./lib/libmpv.so.2", .content = big},
                       {.path = "./lib/libmpv.so", .type = AE_IFLNK, .content = "libmpv.so.2"},
                       {.path = "./lib/program", .type = AE_IFLNK, .content = "../orvane"},
                       {.path = "./lib/copy", .content = "./lib/libmpv.so.2", .hard_link = true},
                   });
  publish("0.19.0", package, sign(package));

  const auto handle = call("check", {{"target", "linux-x86_64"}});
  ASSERT_TRUE(handle.has_value()) << handle.error().dump();
  EXPECT_EQ(handle->at("version"), "0.19.0");
  EXPECT_EQ(handle->at("currentVersion"), "0.18.1");
  const auto installed = call("download_and_install",
                              {{"onEvent", "updater://download/7"}, {"rid", handle->at("rid")}});
  ASSERT_TRUE(installed.has_value()) << installed.error().dump();
  EXPECT_EQ(*installed, Json(nullptr));

  // The old share folder is missing from the expected list: the new folder takes the old one's
  // place and is not merged into it. lib has no entry of its own in the package, yet it must
  // exist.
  EXPECT_EQ(snapshot(install_), (std::map<std::string, std::string>{
                                    {"orvane", "file new program"},
                                    {"lib", "folder"},
                                    {"lib/libmpv.so.2", "file of 300000 bytes"},
                                    {"lib/libmpv.so", "link libmpv.so.2"},
                                    {"lib/program", "link ../orvane"},
                                    {"lib/copy", "file of 300000 bytes"},
                                }));
  // The program must remain executable, which the snapshot would not show.
  EXPECT_EQ(fs::status(install_ / "orvane").permissions() & fs::perms::all,
            static_cast<fs::perms>(0755));
  // The work folder and the old program are gone; nothing else was left beside the program.
  EXPECT_EQ(snapshot(install_.parent_path()).count(".orvane.update"), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(install_.parent_path()), fs::directory_iterator()),
            1);

  const auto seen = events();
  // At least one Started, one Progress and one Finished. The assertion also keeps front() and
  // back() below from being called on an empty list.
  ASSERT_GE(seen.size(), 3u);
  std::uint64_t received = 0;
  for (const auto& [channel, event] : seen) {
    EXPECT_EQ(channel, "updater://download/7");
    if (event.at("event") == "Progress")
      received += event.at("data").at("chunkLength").get<std::uint64_t>();
  }
  EXPECT_EQ(seen.front().second,
            Json({{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(seen.back().second, Json({{"event", "Finished"}}));
  // Each Progress event carries the length of its own chunk, not a running total, so the sum must
  // equal the size of the compressed package.
  EXPECT_EQ(received, package.size());
}

// The same version, an older one, and a newer one for another platform only. The packages are
// signed correctly, so nothing but version or target can be the reason, and the answer is null
// rather than an error.
TEST_F(UpdaterPlugin, OffersNothingOlderAndNothingForAnotherTarget) {
  const auto package = make_package(dir_.path(), {{.path = "orvane", .content = "new"}});
  for (const auto& [version, target] :
       {std::pair{"0.18.1", "linux-x86_64"}, std::pair{"0.18.0", "linux-x86_64"},
        std::pair{"0.19.0", "windows-x86_64"}}) {
    publish(version, package, sign(package), target);
    EXPECT_EQ(call("check", {{"target", "linux-x86_64"}}), InvokeAnswer(Json(nullptr)))
        << version << " " << target;
  }
}

TEST_F(UpdaterPlugin, RefusesPackagesThatAreNotSignedOrNotSafeAndReplacesNothing) {
  const auto good = make_package(dir_.path(), {{.path = "orvane", .content = "new program"}});
  std::string changed = good;
  // One flipped bit leaves the length as it was, so only the signature can reveal the change.
  changed[changed.size() / 2] ^= 1;
  const auto other = make_package(dir_.path(), {{.path = "orvane", .content = "other"}});
  const auto hostile = [&](std::vector<Entry> entries) {
    // A valid program comes first, so that the entry under test is what gets refused. It also
    // gives links a file to point to, and it is the entry that the case "repeats an earlier entry"
    // repeats.
    entries.insert(entries.begin(), {.path = "orvane", .content = "new program"});
    return make_package(dir_.path(), entries);
  };
  struct Case {
    std::string name;
    std::string package;
    std::string signature;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"signature of another package", good, sign(other), "signature does not verify"},
      {"package changed after signing", changed, sign(good), "signature does not verify"},
      {"signature not Base64", good, "not base64!", "the update's signature is not Base64"},
  };
  // The last entry of each list is the one that must be refused. In the case of esc, the text
  // d/s/../outside.txt reads as d/outside.txt, but d/s is a link to the install folder itself, so
  // the ".." after it climbs to the parent. In the same way lib/orvane2/../../x reads as x, yet
  // through the link it becomes orvane/../../x, one level too high.
  std::vector<std::pair<std::vector<Entry>, std::string>> hostile_cases = {
      {{{.path = "/tmp/orvane-escape", .content = "x"}}, "absolute path"},
      {{{.path = "../escape", .content = "x"}}, "leaves the folder"},
      {{{.path = "lib/../../escape", .content = "x"}}, "leaves the folder"},
      {{{.path = "up", .type = AE_IFLNK, .content = "../../outside"}}, "links outside the folder"},
      {{{.path = "lib/up", .type = AE_IFLNK, .content = "../.."}}, "links outside the folder"},
      {{{.path = "etc", .type = AE_IFLNK, .content = "/etc"}}, "links outside the folder"},
      {{{.path = "hard", .content = "../apps/orvane/orvane", .hard_link = true}},
       "links outside the folder"},
      {{{.path = "here", .type = AE_IFLNK, .content = "."}, {.path = "here/x", .content = "x"}},
       "lies beneath a link"},
      // Each link stays inside by its text; the second leaves through the first.
      {{{.path = "d/s", .type = AE_IFLNK, .content = ".."},
        {.path = "esc", .type = AE_IFLNK, .content = "d/s/../outside.txt"}},
       "links outside the folder"},
      {{{.path = "lib/top", .type = AE_IFLNK, .content = "../lib/.."},
        {.path = "lib/esc", .type = AE_IFLNK, .content = "top/../x"}},
       "links outside the folder"},
      {{{.path = "lib/orvane2", .type = AE_IFLNK, .content = "../orvane"},
        {.path = "past-a-file", .type = AE_IFLNK, .content = "lib/orvane2/../../x"}},
       "links outside the folder"},
      // What a name not yet written will be is unknown, so ".." may not pass it.
      {{{.path = "later-up", .type = AE_IFLNK, .content = "later/../.."}},
       "links outside the folder"},
      {{{.path = "orvane", .content = "again"}}, "repeats an earlier entry"},
      {{{.path = "pipe", .type = AE_IFIFO}}, "not a folder, a file or a link"},
  };
  std::vector<Case> all = cases;
  for (auto& [entries, error] : hostile_cases) {
    const auto package = hostile(entries);
    // These packages carry a genuine signature, so the refusal has to come from reading their
    // entries.
    all.push_back({entries.back().path, package, sign(package), error});
  }

  const auto before = snapshot(install_.parent_path());
  for (const auto& c : all) {
    publish("0.19.0", c.package, c.signature);
    const auto answer = check_and_install();
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_NE(answer.error().get<std::string>().find(c.error), std::string::npos)
        << c.name << ": " << answer.error().dump();
    EXPECT_EQ(snapshot(install_.parent_path()), before) << c.name;
    // The snapshot ends at the parent of the install folder, so places further out are checked by
    // path.
    EXPECT_FALSE(fs::exists("/tmp/orvane-escape"));
    EXPECT_FALSE(fs::exists(dir_.path() / "escape"));
  }
}

TEST_F(UpdaterPlugin, RefusesPackagesAboveItsLimitsAndReplacesNothing) {
  const std::string zeros(200'000, '\0');  // a few hundred bytes once compressed
  const auto big = make_package(dir_.path(), {{.path = "orvane", .content = zeros}});
  const auto many = make_package(dir_.path(), {{.path = "a", .content = "1"},
                                               {.path = "b", .content = "2"},
                                               {.path = "c", .content = "3"}});
  struct Case {
    const char* name;
    std::string package;
    updater::UpdaterConfig config;
    std::string error;
  };
  // Each case starts from a copy of the untouched config_ and changes one limit. The copies are
  // made before the loop assigns to config_, so limits do not add up from case to case.
  auto limited = [this](auto change) {
    auto config = config_;
    change(config);
    return config;
  };
  // Each limit is one below what its package needs: 199,999 for 200,000 bytes, 2 for 3 entries.
  const std::vector<Case> cases = {
      {"download", big, limited([&](auto& c) { c.package_limit = big.size() - 1; }),
       "the package is larger than " + std::to_string(big.size() - 1) + " bytes"},
      {"unpacked bytes", big, limited([](auto& c) { c.unpack_limits.bytes = 199'999; }),
       "unpacks to more than 199999 bytes"},
      {"entries", many, limited([](auto& c) { c.unpack_limits.entries = 2; }),
       "has more than 2 entries"},
  };
  const auto before = snapshot(install_.parent_path());
  for (const auto& c : cases) {
    config_ = c.config;
    start_updater();
    publish("0.19.0", c.package, sign(c.package));
    const auto answer = check_and_install();
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_NE(answer.error().get<std::string>().find(c.error), std::string::npos)
        << c.name << ": " << answer.error().dump();
    EXPECT_EQ(snapshot(install_.parent_path()), before) << c.name;
  }
  // At the limits themselves the same packages install.
  config_.package_limit = big.size();
  // The first package reaches the byte and download limits exactly, the second the entry limit.
  config_.unpack_limits = {.entries = 3, .bytes = 200'000};
  start_updater();
  // The second install goes over the first. 0.19.0 is still offered, because the current version
  // comes from config_ and remains 0.18.1.
  for (const auto& package : {big, many}) {
    publish("0.19.0", package, sign(package));
    const auto answer = check_and_install();
    EXPECT_TRUE(answer.has_value()) << answer.error().dump();
  }
}

TEST_F(UpdaterPlugin, AStalledDownloadFailsWithinItsDeadlineAndCanBeTriedAgain) {
  config_.idle_timeout = std::chrono::milliseconds(500);
  start_updater();
  // Bytes that do not compress, so that the package is far longer than what the server sends.
  std::string noise(100'000, '\0');
  std::uint32_t state = 1;
  // A linear congruential generator whose state wraps at 32 bits. The top byte is taken because
  // the low bits of such a generator repeat quickly. From state 1 the next is 1103527590, which
  // gives the byte 65; the fixed start makes every run the same.
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
  const auto package = make_package(dir_.path(), {{.path = "orvane", .content = noise}});
  // Had the package shrunk below the 1000 bytes used next, the server would have sent it whole and
  // nothing would stall.
  ASSERT_GT(package.size(), 50'000u);
  publish("0.19.0", package, sign(package), "linux-x86_64", 1000);
  const auto stalled = check_and_install();
  ASSERT_FALSE(stalled.has_value());
  EXPECT_NE(stalled.error().get<std::string>().find("timed out"), std::string::npos)
      << stalled.error().dump();
  EXPECT_EQ(snapshot(install_).at("orvane"), "file old program");

  // The server recovers; the same dialog's next try installs.
  publish("0.19.0", package, sign(package));
  // The updater is not restarted, so this also shows that a failed download leaves it usable.
  const auto retried = check_and_install();
  ASSERT_TRUE(retried.has_value()) << retried.error().dump();
  EXPECT_EQ(snapshot(install_).at("orvane"), "file of 100000 bytes");
}

TEST_F(UpdaterPlugin, RefusesUnknownHandlesAndForeignChannels) {
  const auto package = make_package(dir_.path(), {{.path = "orvane", .content = "new"}});
  publish("0.19.0", package, sign(package));
  // No target is named here, and the check must still find the package.
  const auto handle = call("check", {});
  // A null answer would also count as a value, so the test asks for an object.
  ASSERT_TRUE(handle.has_value() && handle->is_object());
  // The handle is genuine here and the channel is not; the next call turns this round, so each
  // refusal has a single cause.
  EXPECT_EQ(call("download_and_install",
                 {{"onEvent", "download://progress"}, {"rid", handle->at("rid")}}),
            InvokeAnswer(std::unexpected(Json("onEvent must name an updater channel"))));
  EXPECT_EQ(call("download_and_install", {{"onEvent", "updater://download/1"}, {"rid", 999}}),
            InvokeAnswer(std::unexpected(Json("no update with the handle 999"))));
  EXPECT_EQ(
      snapshot(install_),
      (std::map<std::string, std::string>{
          {"orvane", "file old program"}, {"share", "folder"}, {"share/notes", "file old notes"}}));
}

}  // namespace
}  // namespace orvane::shell
