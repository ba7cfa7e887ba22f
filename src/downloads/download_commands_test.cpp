/*
 * Calls the download commands by name with JSON arguments and checks their answers, the events,
 * the stored catalog and the files in the folder. Transfers that must really run are started
 * through the fixture with a network that accepts the local test server, since the shipped command
 * refuses loopback addresses. Where a test depends on a certain moment of a transfer, it acts from
 * inside an event callback or waits on a promise, gate or counter, so the order of steps does not
 * hang on sleeps.
 */
#include "downloads/download_commands.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <thread>

#include "common/run_blocking.hpp"
#include "downloads/catalog_store.hpp"
#include "downloads/download_files.hpp"
#include "downloads/download_registry.hpp"
#include "downloads/downloads_test_support.hpp"
#include "downloads/file_io.hpp"
#include "stream_proxy/stream_proxy_state.hpp"
#include "stream_proxy/stream_proxy_test_support.hpp"

namespace orvane::downloads {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

using testing::film_request;
using testing::loopback_network;
using testing::read_file;
using testing::TestReply;
using testing::TestRequest;
using testing::write_file;

// What a command answers when it succeeds without a value, and what "get_download" answers for an
// id without a record.
const shell::InvokeAnswer kNull = Json(nullptr);

class DownloadCommands : public testing::DownloadsTest {
 protected:
  // The small fixed values serve as markers: a record still showing 1 byte and time 5 was not
  // settled or rewritten.
  DownloadCatalogEntry record(std::string id, std::string file_name, std::string_view state) {
    DownloadCatalogEntry entry;
    entry.id = std::move(id);
    entry.file_name = std::move(file_name);
    entry.state = std::string(state);
    entry.bytes_downloaded = 1;
    entry.updated_at = 5;
    return entry;
  }

  // Replaces the whole catalog, so entries kept earlier are gone unless they are passed again. It
  // writes the file directly and takes no registry lock.
  void keep(const std::vector<DownloadCatalogEntry>& entries) {
    Catalog catalog;
    for (const auto& entry : entries) catalog[entry.id] = entry;
    fs::create_directories(dir());
    ASSERT_TRUE(save_catalog(dir() / "catalog.json", catalog));
  }

  // Reads what is stored without settling stale records, unlike "list_downloads", so a test can
  // see a record still marked "downloading". A failed load is reported and yields an empty
  // catalog, which lets the test go on.
  Catalog catalog() {
    auto loaded = load_catalog_locked(app_);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded.value_or(Catalog{});
  }

  // The check once the gate opens, the wait on the test's blocking pool. The gate and the check
  // are the test's own, which outlive the transfer.
  static asio::awaitable<std::expected<net::CheckedTarget, std::string>> check_after(
      const std::shared_future<void>* gate, asio::any_io_executor blocking,
      const DownloadTargetCheck* check, std::string url) {
    co_await common::run_blocking(blocking, [gate] {
      gate->wait();
      return 0;
    });
    co_return co_await (*check)(url);
  }

  // Waits, without a clock, until the running transfer has been asked to stop.
  void wait_for_cancel_request(const std::string& id) {
    while (!download_registry(app_).is_cancel_requested(id)) std::this_thread::yield();
  }
};

TEST_F(DownloadCommands, ListAndGetReadTheCatalog) {
  EXPECT_EQ(call("list_downloads"), Json::array());
  EXPECT_TRUE(fs::is_directory(dir()));
  // Listing an empty catalog must not write one.
  EXPECT_TRUE(fs::is_empty(dir()));
  EXPECT_EQ(call("get_download", {{"id", "none"}}), kNull);
  EXPECT_EQ(call("get_download"),
            std::unexpected(Json("invalid args `id` for command `get_download`: command "
                                 "get_download missing required key id")));

  // Kept in the order b, a, so the answer's order a, b shows the sorting by id.
  keep({record("b", "b.mp4", kStateReady), record("a", "a.mp4", kStateError)});
  auto listed = call("list_downloads");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0]["id"], "a");
  EXPECT_EQ((*listed)[1], Json(record("b", "b.mp4", kStateReady)));
  EXPECT_EQ(call("get_download", {{"id", "a"}}), Json(record("a", "a.mp4", kStateError)));

  // Valid JSON of the wrong shape. With no temporary file to recover from, the load has to fail
  // rather than answer an empty list.
  write_file(dir() / "catalog.json", "[]");
  auto broken = call("list_downloads");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().get<std::string>().starts_with("Download catalog recovery failed; "))
      << broken.error();
}

TEST_F(DownloadCommands, CancelSettlesOnlyAStaleDownloadingRecord) {
  keep({record("stale", "s.mp4", kStateDownloading), record("done", "d.mp4", kStateReady)});
  EXPECT_EQ(call("cancel_download", {{"id", "done"}}), kNull);
  EXPECT_EQ(call("cancel_download", {{"id", "unknown"}}), kNull);
  // Neither the finished record nor the unknown id changed anything, so nothing was announced.
  // This must be checked before the stale record is canceled, which does send an event.
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(call("cancel_download", {{"id", "stale"}}), kNull);

  const Catalog now = catalog();
  EXPECT_EQ(now.at("done"), record("done", "d.mp4", kStateReady));
  auto settled = record("stale", "s.mp4", kStateCanceled);
  EXPECT_GT(now.at("stale").updated_at, 5u);
  // The new time cannot be known beforehand, so it is copied over once it has been shown to be
  // later than 5. The full comparison then proves that apart from the time only the state changed.
  settled.updated_at = now.at("stale").updated_at;
  EXPECT_EQ(now.at("stale"), settled);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], settled);
}

TEST_F(DownloadCommands, CancelOfARunningTransferAnswersAtOnceAndTheTransferRecordsIt) {
  serve_file("/film.mkv", 10'000'000);
  std::promise<shell::InvokeAnswer> canceled;
  // Progress may be announced more than once. The flag keeps the cancel to the first "downloading"
  // event, as setting the promise a second time would throw.
  on_event([&, asked = false](const DownloadCatalogEntry& entry) mutable {
    if (entry.state == "downloading" && !asked) {
      asked = true;
      // Called from within the transfer's own event, so a cancel that waited for the transfer to
      // stop would never return.
      canceled.set_value(call("cancel_download", {{"id", entry.id}}));
    }
  });
  const auto request = film_request(url("media.test", "/film.mkv"));
  // The numeric `itemId` is refused while the arguments are decoded, before the command runs. The
  // next call has correct types and gets as far as the target check.
  auto answer = call("start_download", {{"request",
                                         {{"id", request.id},
                                          {"url", "http://media.test/"},
                                          {"fileName", request.file_name},
                                          {"title", "t"},
                                          {"type", "movie"},
                                          {"playlistId", "p"},
                                          {"itemId", 7}}}});
  EXPECT_EQ(answer, std::unexpected(Json("invalid args `request` for command `start_download`: "
                                         "invalid type: integer `7`, expected a string")));
  // The shipped program refuses loopback, so the transfer itself runs with the test's network.
  EXPECT_EQ(call("start_download", {{"request",
                                     {{"id", request.id},
                                      {"url", url("127.0.0.1", "/film.mkv")},
                                      {"fileName", request.file_name},
                                      {"title", "t"},
                                      {"type", "movie"},
                                      {"playlistId", "p"},
                                      {"itemId", "i"}}}}),
            std::unexpected(Json("Download URL is not allowed")));
  auto transfer = start_in_background(request);
  EXPECT_EQ(canceled.get_future().get(), kNull);
  auto ended = transfer.get();
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(ended->state, "canceled");
  // The cancel wrote no record for a running transfer; the stored "canceled" is the one the
  // transfer ended with.
  EXPECT_EQ(catalog().at(request.id), *ended);
}

// Each case sets up a record and the files found beside it, then one listing must answer and store
// the settled state. What decides is whether a transfer is running, whether the finished file has
// the announced size, and how much a part file holds.
TEST_F(DownloadCommands, ReadingTheCatalogSettlesRecordsNoTransferRunsFor) {
  struct Case {
    const char* id;
    std::string_view state;
    // What the folder holds of it.
    std::optional<std::size_t> finished;
    std::optional<std::size_t> part;
    bool running;
    std::string_view settled;
    std::optional<std::string> error;
    std::uint64_t bytes;
  };
  // The announced size is 30. A finished file of 30 bytes settles as "ready", one of 29 as an
  // error with 0 bytes, since there is no part file to count. A part file of 20 gives an error
  // with 20 bytes. The last two cases keep their stored count of 1 whatever the files hold,
  // because one is running and the other was not "downloading".
  const std::vector<Case> cases = {
      {"crashed", kStateDownloading, std::nullopt, 20, false, kStateError, "Download interrupted",
       20},
      {"nothing", kStateDownloading, std::nullopt, std::nullopt, false, kStateError,
       "Download interrupted", 0},
      {"renamed", kStateDownloading, 30, std::nullopt, false, kStateReady, std::nullopt, 30},
      {"short", kStateDownloading, 29, std::nullopt, false, kStateError, "Download interrupted", 0},
      {"running", kStateDownloading, std::nullopt, 20, true, kStateDownloading, std::nullopt, 1},
      {"done", kStateReady, 30, std::nullopt, false, kStateReady, std::nullopt, 1},
  };
  std::vector<DownloadCatalogEntry> kept;
  // Holds the reservations until the test ends; dropping one would make its record stale before
  // the listing.
  std::vector<DownloadReservation> running;
  fs::create_directories(dir());
  for (const auto& c : cases) {
    auto entry = record(c.id, std::string(c.id) + ".mp4", c.state);
    entry.bytes_total = 30;
    kept.push_back(entry);
    if (c.finished) write_file(dir() / entry.file_name, std::string(*c.finished, 'x'));
    if (c.part) write_file(dir() / (entry.file_name + ".part"), std::string(*c.part, 'x'));
    if (c.running) running.push_back(*download_registry(app_).reserve_download(c.id, c.id));
  }
  keep(kept);
  auto listed = call("list_downloads");
  ASSERT_TRUE(listed) << listed.error();
  const Catalog saved = catalog();
  ASSERT_EQ(listed->size(), cases.size());
  for (const auto& c : cases) {
    // Looked up by id because the listing is sorted and the cases are not.
    const auto answered =
        std::ranges::find_if(*listed, [&](const Json& e) { return e["id"] == c.id; });
    ASSERT_NE(answered, listed->end()) << c.id;
    EXPECT_EQ((*answered)["state"], c.settled) << c.id;
    EXPECT_EQ((*answered)["error"], c.error ? Json(*c.error) : Json(nullptr)) << c.id;
    EXPECT_EQ((*answered)["bytesDownloaded"], c.bytes) << c.id;
    // The settled record must also be in the file, not just in the answer.
    EXPECT_EQ(Json(saved.at(c.id)), *answered) << c.id;
  }
  // The transfer that ended before its last save had not recorded the path, so settling has to
  // fill it in for playback to work.
  EXPECT_EQ(saved.at("renamed").local_path, (dir() / "renamed.mp4").string());
  // One event for each record put right.
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(DownloadCommands, AFullDiskNeverLocksTheDownloadsUp) {
  fs::create_directories(dir());
  // Mounting needs privileges that the test may not have, in which case it is skipped.
  if (::mount("tmpfs", dir().c_str(), "tmpfs", 0, "size=80m") != 0) {
    GTEST_SKIP() << "cannot mount a small disk here: " << os_error_text(errno);
  }
  const auto unmount = [this](void*) { ::umount2(dir().c_str(), MNT_DETACH); };
  // Used only for its deleter, which unmounts however the test ends. The pointer is `this` merely
  // because a null one would not run the deleter. The lazy unmount succeeds even if a file on the
  // disk is still open.
  const std::unique_ptr<void, decltype(unmount)> mounted(this, unmount);
  serve_file("/film.mkv", 10'000'000);
  // Once the body comes, something else takes all but 3 MB of the disk.
  bool filled = false;
  // Runs when the transfer has stored its first "downloading" record, so the disk fills up after
  // the catalog was written and before the body is complete.
  on_event([&](const DownloadCatalogEntry& entry) {
    if (entry.state != "downloading" || filled) return;
    filled = true;
    const auto free = fs::space(dir()).available;
    auto filler = OwnedFile::open(dir() / "filler", O_WRONLY | O_CREAT);
    ASSERT_TRUE(filler);
    // Reserves real blocks, as a sparse file would leave the space free. With 80,000,000 bytes
    // available it takes 77,000,000, and the body of 10,000,000 cannot fit into the remaining
    // 3,000,000.
    ASSERT_EQ(::posix_fallocate(filler->fd(), 0, static_cast<off_t>(free - 3'000'000)), 0) << free;
  });
  const auto request = film_request(url("media.test", "/film.mkv"));
  auto failed = start(request);
  ASSERT_FALSE(failed);
  // Two failures in one message: the chunk did not fit, and then neither did the catalog copy that
  // should have recorded the error.
  EXPECT_TRUE(failed.error().starts_with(
      "Failed to write download chunk: No space left on device; failed to persist terminal "
      "state: Failed to write temporary download catalog: No space left on device"))
      << failed.error();
  // The failed save left the earlier catalog in place, so the stored state is out of date.
  EXPECT_EQ(catalog().at(request.id).state, "downloading");

  // Succeeds on the full disk because a cancel that changes nothing does not write.
  EXPECT_EQ(call("cancel_download", {{"id", "unknown"}}), kNull);
  auto listed = call("list_downloads");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["state"], "error");
  // The listing gives the real reason although it could not be stored, rather than the general
  // "Download interrupted" for stale records. The byte count agrees with the part file.
  EXPECT_EQ((*listed)[0]["error"], "Failed to write download chunk: No space left on device");
  EXPECT_EQ((*listed)[0]["bytesDownloaded"], fs::file_size(dir() / "vod_1_42-Film.mkv.part"));

  // Removing the part file first frees the space that saving the smaller catalog needs.
  EXPECT_EQ(call("delete_download", {{"id", request.id}}), kNull);
  EXPECT_FALSE(fs::exists(dir() / "vod_1_42-Film.mkv.part"));
  EXPECT_TRUE(catalog().empty());
}

// One request over a connection of its own, as the page's media element makes it.
boost::beast::http::response<boost::beast::http::string_body> fetch_local(
    const std::string& url, boost::beast::http::verb method,
    std::optional<std::string> range = std::nullopt) {
  namespace http = boost::beast::http;
  // Splits the URL into the address to connect to and the path to request.
  const auto parsed = stream_proxy::testing::split_local_url(url);
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect(parsed.endpoint);
  http::request<http::empty_body> request(method, parsed.target, 11);
  request.set(http::field::host, "127.0.0.1");
  if (range) request.set(http::field::range, *range);
  http::write(socket, request);
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // An answer to HEAD may announce a length but carries no body; without this the parser would
  // wait for bytes that do not come.
  if (method == http::verb::head) parser.skip(true);
  http::read(socket, buffer, parser);
  return parser.release();
}

TEST_F(DownloadCommands, AFinishedDownloadPlaysFromTheLoopbackServerWithRanges) {
  namespace http = boost::beast::http;
  // Sharing a file needs this state, which the other tests here do without.
  app_.manage<stream_proxy::StreamProxyState>();
  const std::string content = testing::pattern(5000);
  fs::create_directories(dir());
  write_file(dir() / "film.mp4", content);
  // The outside file really exists, so the refusal of the "edited" record comes from where it lies
  // and not from a missing file.
  write_file(root_ / "outside.mp4", content);
  auto film = record("film", "film.mp4", kStateReady);
  film.local_path = (dir() / "film.mp4").string();
  auto edited = record("edited", "outside.mp4", kStateReady);
  edited.local_path = (root_ / "outside.mp4").string();
  keep({film, edited, record("running", "r.mp4", kStateDownloading)});

  EXPECT_EQ(call("prepare_download_playback", {{"id", "running"}}),
            std::unexpected(Json("Download is not ready: running")));
  EXPECT_EQ(call("prepare_download_playback", {{"id", "edited"}}),
            std::unexpected(Json("Download file is not available")));
  auto shared = call("prepare_download_playback", {{"id", "film"}});
  ASSERT_TRUE(shared) << shared.error();
  const std::string url = shared->get<std::string>();
  EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  EXPECT_TRUE(url.ends_with("/stream.mp4")) << url;
  // Sharing the same file again gives the same URL rather than a new one.
  EXPECT_EQ(call("prepare_download_playback", {{"id", "film"}}), *shared);

  struct Case {
    http::verb method;
    std::optional<std::string> range;
    unsigned status;
    std::string body;
    std::optional<std::string> content_range;
  };
  // Both ends of a range are included, so 10-19 is ten bytes. An open end runs to the last byte,
  // 4999, and "-3" means the last three, 4997 to 4999. Offset 5000 is one past the end and gets
  // 416 with the size alone. HEAD answers with the headers of the range and no body.
  const std::vector<Case> cases = {
      {http::verb::get, std::nullopt, 200, content, std::nullopt},
      {http::verb::get, "bytes=10-19", 206, content.substr(10, 10), "bytes 10-19/5000"},
      {http::verb::get, "bytes=4990-", 206, content.substr(4990), "bytes 4990-4999/5000"},
      {http::verb::get, "bytes=-3", 206, content.substr(4997), "bytes 4997-4999/5000"},
      {http::verb::get, "bytes=5000-", 416, "", "bytes */5000"},
      {http::verb::head, "bytes=0-99", 206, "", "bytes 0-99/5000"},
  };
  for (const auto& c : cases) {
    const auto answer = fetch_local(url, c.method, c.range);
    const std::string name = c.range.value_or("whole");
    EXPECT_EQ(answer.result_int(), c.status) << name;
    EXPECT_EQ(answer.body(), c.body) << name;
    EXPECT_EQ(answer[http::field::accept_ranges], "bytes") << name;
    // The type is that of the film, so it is not expected on the refusal.
    if (c.status != 416) EXPECT_EQ(answer[http::field::content_type], "video/mp4") << name;
    if (c.content_range) EXPECT_EQ(answer[http::field::content_range], *c.content_range) << name;
  }

  // Neither another name under the token, nor a guessed token, nor a file gone since.
  const std::string token_path = url.substr(0, url.rfind('/'));
  // The token is right and only the name differs; the next request has the right name and a token
  // that was not handed out.
  EXPECT_EQ(fetch_local(token_path + "/stream.mkv", http::verb::get).result_int(), 404u);
  EXPECT_EQ(fetch_local(url.substr(0, url.find("/download/")) +
                            "/download/00000000-0000-4000-8000-000000000000/stream.mp4",
                        http::verb::get)
                .result_int(),
            404u);
  EXPECT_EQ(call("delete_download", {{"id", "film"}}), kNull);
  // The URL was valid until the delete, so the file's absence has to be noticed at the request.
  EXPECT_EQ(fetch_local(url, http::verb::get).result_int(), 404u);
}

TEST_F(DownloadCommands, DeleteRemovesTheRecordAndOnlyItsOwnFiles) {
  // The last two names contain a folder part and are therefore not bare file names: the delete
  // drops their records but must leave the files they point to.
  keep({record("err", "e.mkv", kStateError), record("edited", "../outside.mkv", kStateReady),
        record("sub", "sub/inner.mkv", kStateReady)});
  for (const char* name : {"e.mkv", "e.mkv.part", "e.mkv.meta.json", "keep.mkv"}) {
    write_file(dir() / name, "x");
  }
  write_file(root_ / "outside.mkv", "x");
  fs::create_directories(dir() / "sub");
  write_file(dir() / "sub" / "inner.mkv", "x");

  // Deleting an unknown id succeeds like the others, so repeating a delete does no harm.
  for (const char* id : {"err", "edited", "sub", "unknown"}) {
    EXPECT_EQ(call("delete_download", {{"id", id}}), kNull) << id;
  }
  EXPECT_TRUE(catalog().empty());
  EXPECT_FALSE(fs::exists(dir() / "e.mkv"));
  EXPECT_FALSE(fs::exists(dir() / "e.mkv.part"));
  EXPECT_FALSE(fs::exists(dir() / "e.mkv.meta.json"));
  EXPECT_TRUE(fs::exists(dir() / "keep.mkv"));
  EXPECT_TRUE(fs::exists(root_ / "outside.mkv"));
  EXPECT_TRUE(fs::exists(dir() / "sub" / "inner.mkv"));
  EXPECT_TRUE(events().empty());

  // No record exists for this id. The refusal still comes, because the check for a running
  // transfer precedes the look into the catalog.
  auto reservation = download_registry(app_).reserve_download("busy", "busy.mp4");
  ASSERT_TRUE(reservation);
  EXPECT_EQ(call("delete_download", {{"id", "busy"}}),
            std::unexpected(Json("Cannot delete active download: busy")));
}

TEST_F(DownloadCommands, ClearStopsRunningTransfersThenEmptiesTheFolder) {
  serve_file("/film.mkv", 10'000'000);
  keep({record("old", "old.mp4", kStateReady)});
  write_file(dir() / "old.mp4", "x");
  fs::create_directories(dir() / "keep" / "inner");
  write_file(dir() / "keep" / "inner" / "file", "x");
  // A link to a folder counts as an entry to remove, while the folder behind it and its contents
  // have to stay.
  fs::create_directory_symlink(dir() / "keep", dir() / "link-to-keep");

  // Declared outside the callback because the future of `std::async` waits in its destructor.
  // Inside, it would hold the transfer until the clear gave up on it.
  std::future<shell::InvokeAnswer> cleared;
  std::future<shell::InvokeAnswer> second;
  on_event([&, asked = false](const DownloadCatalogEntry& entry) mutable {
    if (entry.state != "downloading" || asked) return;
    asked = true;
    // On a thread of its own, since the clear waits for the very transfer this callback is
    // holding.
    cleared = std::async(std::launch::async, [this] { return call("clear_downloads"); });
    // Holds the transfer until the clear has asked it to stop, so it cannot finish first.
    wait_for_cancel_request(entry.id);
    second = std::async(std::launch::async, [this] { return call("clear_downloads"); });
    // This wait ends at once and cannot block the transfer for long: the first clear is still in
    // progress, so the second is refused before it waits for anything.
    second.wait();
  });
  auto transfer = start_in_background(film_request(url("media.test", "/film.mkv")));
  // Must come before the two futures below are read, as they are only assigned in the transfer's
  // callback.
  auto ended = transfer.get();
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(ended->state, "canceled");
  EXPECT_EQ(cleared.get(), kNull);
  EXPECT_EQ(second.get(), std::unexpected(Json("Downloads are already being cleared")));

  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir())) {
    left.push_back(fs::relative(entry.path(), dir()).string());
  }
  // Folder iteration has no fixed order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep", "keep/inner", "keep/inner/file"}));
  // With the catalog file gone too, the folder reads as an empty catalog rather than as damaged.
  EXPECT_EQ(call("list_downloads"), Json::array());
  // The flag is down again: a new transfer may start.
  EXPECT_TRUE(download_registry(app_).reserve_download("next", "next.mp4"));
}

// Runs each command against each of the probe's two requests while the server withholds its
// answer. The download must end with the same error in all four cases, and only the clear may
// touch the stored record.
TEST_F(DownloadCommands, CancelAndClearStopAProbeThatNeverGetsAnAnswer) {
  struct Case {
    const char* name;
    const char* stuck_method;  // the other method answers at once
    const char* command;
  };
  const Case cases[] = {
      {"HEAD, cancel", "HEAD", "cancel_download"},
      {"HEAD, clear", "HEAD", "clear_downloads"},
      {"one-byte GET, cancel", "GET", "cancel_download"},
      {"one-byte GET, clear", "GET", "clear_downloads"},
  };
  auto file = std::make_shared<testing::ServedFile>();
  file->content = testing::pattern(1000);
  // Counted by the server and polled by the test, which must not send its command before the
  // request has arrived.
  std::atomic<int> stuck{0};
  const char* stuck_method = nullptr;
  // Holds `stuck_method` by reference, so one route serves all cases as the loop changes it.
  server_.route("/stuck", [&, whole = testing::serve(file)](const TestRequest& request) {
    TestReply reply = whole(request);
    // A HEAD without a length sends the probe on to its one-byte GET.
    if (request.method == "HEAD") reply.body.clear();
    if (request.method == stuck_method) {
      // Far longer than the test runs, so the probe ends because it was stopped and not because an
      // answer came.
      reply.delay = std::chrono::hours(1);
      ++stuck;
    }
    return reply;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, because a clear in the case before removed the catalog.
    keep({record("old", "old.mp4", kStateReady)});
    // Set before the transfer starts, so the request handler sees the method of the current case.
    stuck_method = c.stuck_method;
    stuck = 0;
    auto transfer = start_in_background(film_request(url("media.test", "/stuck")));
    while (stuck == 0) std::this_thread::yield();
    // The cancel names the id of the test's film request, while the clear takes no arguments.
    const shell::InvokeAnswer answer = std::string_view(c.command) == "cancel_download"
                                           ? call(c.command, {{"id", "vod:1:42"}})
                                           : call(c.command);
    EXPECT_EQ(answer, kNull);
    EXPECT_EQ(transfer.get(),
              std::unexpected(std::string("Failed to probe download URL: canceled")));
    // A probe never writes: the clear took the old record, the cancel left it alone.
    if (std::string_view(c.command) == "clear_downloads") {
      EXPECT_FALSE(fs::exists(dir() / "catalog.json"));
    } else {
      // Just the old record: a download stopped during its probe has not added one of its own.
      EXPECT_EQ(catalog().size(), 1u);
    }
  }
}

// Holds a transfer in its address check, lets the clear run into its time limit, then releases the
// transfer and clears again. It shows that giving up removes nothing and does not leave the
// registry in the clearing state.
TEST_F(DownloadCommands, ClearGivesUpOnATransferThatDoesNotStop) {
  serve_file("/film.mkv", 1000);
  // A name lookup cannot be called off: the transfer waits for it before it can see the request
  // to stop.
  std::promise<void> reached;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  // The real check for the test's network, kept in a local because the replacement below calls it
  // and the waiting coroutine points to it.
  const DownloadTargetCheck check = loopback_network(blocking_.get_executor()).check_target;
  std::atomic<bool> gated{false};
  // Every copy of the network shares the one gate.
  target_check_ = [&](const std::string& url) {
    // `exchange` returns false the first time only, so the first check waits at the gate and later
    // ones pass straight through. It also keeps the promise from being set twice.
    if (gated.exchange(true)) return check(url);
    reached.set_value();
    return check_after(&released, blocking_.get_executor(), &check, url);
  };
  keep({record("old", "old.mp4", kStateReady)});
  auto transfer = start_in_background(film_request(url("media.test", "/film.mkv")));
  // Without this wait the clear could start before the transfer is held at the gate, and find
  // nothing to wait for.
  reached.get_future().wait();
  // The clear looks again every 100 ms and gives up after 50 waits, so this call takes about 5
  // seconds.
  EXPECT_EQ(call("clear_downloads"),
            std::unexpected(Json("Timed out waiting for active downloads to stop")));
  // The wait comes before any removal, so a clear that gives up leaves the catalog and its record
  // whole.
  EXPECT_TRUE(fs::exists(dir() / "catalog.json"));
  EXPECT_EQ(catalog().size(), 1u);

  release.set_value();
  // The request to stop still stands, and the probe honours it at its first request.
  EXPECT_EQ(transfer.get(), std::unexpected(std::string("Failed to probe download URL: canceled")));
  // Accepted because the first clear ended its clearing state when it gave up, and the transfer
  // has now released its reservation.
  EXPECT_EQ(call("clear_downloads"), kNull);
  EXPECT_FALSE(fs::exists(dir() / "catalog.json"));
}

}  // namespace
}  // namespace orvane::downloads
