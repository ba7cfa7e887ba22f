/*
 * Runs real downloads against a scripted test server and compares four views of each outcome: the
 * answer, the catalog record, the announced events and the files on disk. A typical test registers
 * a route, optionally leaves a part file with its metadata, starts a transfer and then looks at
 * the GET requests the server received. Routes tell the probe's requests from the transfer's own
 * GET by method and Range header, so the two can be answered differently. Tests that cancel or
 * stall run the transfer in the background and wait for a visible sign of progress before they
 * act. The last test checks the Content-Range parser alone.
 */
#include "downloads/download_transfer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <mutex>
#include <thread>

#include "downloads/catalog_store.hpp"
#include "downloads/download_files.hpp"
#include "downloads/download_registry.hpp"
#include "downloads/downloads_test_support.hpp"

namespace orvane::downloads {
namespace {

namespace fs = std::filesystem;

namespace asio = boost::asio;
namespace http = boost::beast::http;
using testing::film_request;
using testing::pattern;
using testing::read_file;
using testing::TestReply;
using testing::TestRequest;
using testing::write_file;

// Not a multiple of a mebibyte: 10,000,000 is nine whole ones and a rest, so a full transfer also
// covers a last batch that is not full.
constexpr std::size_t kSize = 10'000'000;

// The three paths belong to one request, id "vod:1:42" with the title "Film.mkv". A test that
// passes another id or title to film_request cannot use them.
class DownloadTransfer : public testing::DownloadsTest {
 protected:
  fs::path output() const { return dir() / "vod_1_42-Film.mkv"; }
  fs::path part() const { return dir() / "vod_1_42-Film.mkv.part"; }
  fs::path meta() const { return dir() / "vod_1_42-Film.mkv.meta.json"; }

  // Reads the catalog back from disk instead of relying on the answer. A load failure fails the
  // test and an absent id does not, yet both give nullopt, so callers that dereference the result
  // rely on a record being there. The error() in the message is evaluated only when the
  // expectation fails.
  std::optional<DownloadCatalogEntry> stored(const std::string& id = "vod:1:42") {
    auto catalog = load_catalog_locked(app_);
    EXPECT_TRUE(catalog) << catalog.error();
    if (!catalog || !catalog->contains(id)) return std::nullopt;
    return catalog->at(id);
  }

  // A part file left by an earlier transfer of the same file.
  void leave_part(std::size_t size, std::optional<std::string> etag = "\"v1\"",
                  std::optional<std::string> last_modified = std::nullopt) {
    // A test calls this before its first transfer, when the downloads directory may not exist yet.
    fs::create_directories(dir());
    write_file(part(), pattern(size));
    // can_resume reads accepts_ranges and the two validators but not bytes_total, so tests steer a
    // resume through the validators. A failed ASSERT here leaves only this helper; the calling
    // test goes on.
    ASSERT_TRUE(write_part_meta(output(), {.etag = std::move(etag),
                                           .last_modified = std::move(last_modified),
                                           .accepts_ranges = true,
                                           .bytes_total = kSize}));
  }

  // Searches from the newest request backwards and skips other methods such as HEAD. With no GET
  // at all it gives an empty request, whose headers then read as absent.
  TestRequest last_get() {
    for (auto requests = server_.requests(); !requests.empty(); requests.pop_back()) {
      if (requests.back().method == "GET") return requests.back();
    }
    return {};
  }

  std::optional<std::string> range_of_last_get() { return last_get().header("range"); }

  // Counts over the server's whole life, so a test with several rounds has to compare the counts
  // before and after a round.
  std::size_t gets() {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) count += request.method == "GET";
    return count;
  }
};

TEST_F(DownloadTransfer, FetchesTheFileWithProgressAndRecordsItReady) {
  serve_file("/film.mkv", kSize);
  auto answer = start(film_request(url("media.test", "/film.mkv")));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->state, "ready");
  EXPECT_EQ(answer->local_path, output().string());
  EXPECT_EQ(answer->bytes_downloaded, kSize);
  EXPECT_EQ(answer->bytes_total, kSize);
  EXPECT_EQ(answer->supports_resume, true);
  EXPECT_EQ(answer->etag, "\"v1\"");
  EXPECT_EQ(read_file(output()), pattern(kSize));
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_FALSE(fs::exists(meta()));
  // Answer, catalog and last event must be the same record, because store_final returns the entry
  // it saved and that entry is what gets announced.
  EXPECT_EQ(stored(), *answer);

  // One event when the file opens, one per mebibyte or so, and the final record.
  const auto seen = events();
  // The smallest run has the opening event, one report that the total was reached, and the final
  // record; the indexing below needs that many.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().bytes_downloaded, 0u);
  std::uint64_t last = 0;
  // Skips the opening event and the last two. The one before the last is sent because the total
  // was reached, however few bytes came since the previous report, so the step rule does not hold
  // for it. Writing i + 2 on the left avoids subtracting from an unsigned size.
  for (std::size_t i = 1; i + 2 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].state, "downloading");
    EXPECT_GT(*seen[i].bytes_downloaded - last, 1'048'575u);
    last = *seen[i].bytes_downloaded;
  }
  EXPECT_EQ(seen[seen.size() - 2].bytes_downloaded, kSize);
  // At most 12 events: the opening and the final one, 10,000,000 / 1,048,576 = 9 full steps, and
  // one for the rest.
  EXPECT_LE(seen.size(), 2 + kSize / 1'048'576 + 1);
  EXPECT_EQ(seen.back(), *answer);
}

TEST_F(DownloadTransfer, ResumesAfterAnInterruptedBody) {
  auto file = serve_file("/film.mkv", kSize);
  // The body breaks off after 4,000,000 bytes although the whole size was announced, so the read
  // fails instead of ending normally.
  file->cut_after = 4'000'000;
  auto cut = start(film_request(url("media.test", "/film.mkv")));
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Failed to read download chunk: ")) << cut.error();
  EXPECT_EQ(stored()->state, "error");
  EXPECT_EQ(stored()->error, cut.error());
  // What reached the part file is what the record counts, and where the next start goes on.
  const auto kept = fs::file_size(part());
  // The exact length is left open between these bounds, and later checks use the measured size. It
  // passes 3,000,000 because stream_body still writes the partly filled batch after a failed read.
  EXPECT_GT(kept, 3'000'000u);
  EXPECT_LE(kept, 4'000'000u);
  // batch_written counts bytes only after the append succeeded, so record and file agree even
  // after an error.
  EXPECT_EQ(stored()->bytes_downloaded, kept);
  EXPECT_TRUE(fs::exists(meta()));

  file->cut_after.reset();
  auto resumed = start(film_request(url("media.test", "/film.mkv")));
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ(range_of_last_get(), "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(resumed->state, "ready");
  EXPECT_EQ(resumed->bytes_downloaded, kSize);
  // A gap or an overlap at the joint would shift the pattern, so equal content shows that the
  // resume continued at exactly the right byte.
  EXPECT_EQ(read_file(output()), pattern(kSize));
}

TEST_F(DownloadTransfer, ResumesOnlyWhatTheValidatorsVouchFor) {
  struct Case {
    const char* name;
    std::optional<std::string> stored_etag;
    std::optional<std::string> stored_modified;
    std::optional<std::string> served_etag;
    std::optional<std::string> served_modified;
    bool resumes;
  };
  const std::string date = "Tue, 01 Dec 2026 10:00:00 GMT";
  // A stored etag decides alone: in "etag gone" the dates match, but the probe no longer has an
  // etag, so the part is dropped. Dates count only when neither side has an etag, and with no
  // validator at all nothing ties the part to the served file.
  const std::vector<Case> cases = {
      {"same etag", "\"v1\"", std::nullopt, "\"v1\"", std::nullopt, true},
      {"changed etag", "\"v0\"", std::nullopt, "\"v1\"", std::nullopt, false},
      {"etag gone", "\"v1\"", date, std::nullopt, date, false},
      {"same date, no etags", std::nullopt, date, std::nullopt, date, true},
      {"changed date", std::nullopt, date, std::nullopt, "Wed, 02 Dec 2026 10:00:00 GMT", false},
      {"no validators", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
  };
  auto file = serve_file("/film.mkv", kSize);
  // Each round ends with the same bytes whether it resumed or not, so the request headers are what
  // tells the two apart.
  for (const auto& c : cases) {
    leave_part(4'000'000, c.stored_etag, c.stored_modified);
    file->etag = c.served_etag;
    file->last_modified = c.served_modified;
    auto answer = start(film_request(url("media.test", "/film.mkv")));
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(range_of_last_get(),
              c.resumes ? std::optional<std::string>("bytes=4000000-") : std::nullopt)
        << c.name;
    // If-Range carries the etag when the probe has one and the date otherwise. A fresh start sends
    // neither Range nor If-Range, which also covers "etag gone", where a date was available.
    EXPECT_EQ(last_get().header("if-range"),
              c.resumes ? (c.served_etag ? c.served_etag : c.served_modified) : std::nullopt)
        << c.name;
    EXPECT_EQ(read_file(output()), pattern(kSize)) << c.name;
  }
}

TEST_F(DownloadTransfer, StartsOverWhenTheServerIgnoresTheRange) {
  // The server says it takes ranges, then answers the ranged request with the whole file.
  auto file = serve_file("/film.mkv", kSize);
  leave_part(4'000'000);
  // Dropping the header makes the server answer as if no range had been asked for. The one-byte
  // request "bytes=0-0" passes unchanged, so a probe that uses it still sees range support.
  server_.route("/film.mkv", [file, whole = testing::serve(file)](const TestRequest& request) {
    TestRequest plain = request;
    if (request.method == "GET" && request.header("range") != "bytes=0-0") {
      plain.headers.erase("range");
    }
    return whole(plain);
  });
  auto answer = start(film_request(url("media.test", "/film.mkv")));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(range_of_last_get(), "bytes=4000000-");
  // The status is not 206, so run() sets the count back to zero before the opening event. Keeping
  // the offset would announce 4,000,000 bytes that open_part is throwing away.
  EXPECT_EQ(events().front().bytes_downloaded, 0u);
  EXPECT_EQ(read_file(output()), pattern(kSize));
}

TEST_F(DownloadTransfer, FetchesAFileThatChangedAfterTheProbeWhole) {
  // The probe still sees the old version, whose part is on disk; the GET meets the new one.
  auto file = serve_file("/film.mkv", kSize);
  leave_part(4'000'000);
  // Same length but different bytes, so a size check could not notice a mix of old part and new
  // body; only the content comparison can.
  const std::string changed = pattern(kSize, 3);
  server_.route("/film.mkv", [&, whole = testing::serve(file)](const TestRequest& request) {
    // The file changes while the transfer's own GET is being answered, after the probe has
    // reported "v1". The condition of the request then no longer matches, and the whole new file
    // comes back.
    if (request.method == "GET" && request.header("range") != "bytes=0-0") {
      file->content = changed;
      file->etag = "\"v2\"";
    }
    return whole(request);
  });
  auto answer = start(film_request(url("media.test", "/film.mkv")));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(last_get().header("if-range"), "\"v1\"");
  EXPECT_EQ(read_file(output()), changed);
}

// A resume can find nothing left to fetch, either by the probe's size or by the server's 416
// answer. These cases check when the part is accepted as it is and when it is dropped and fetched
// anew.
TEST_F(DownloadTransfer, FinishesAPartThatHoldsEveryByte) {
  struct Case {
    const char* name;
    std::size_t part;
    // The answer to the resume; none: the served file's.
    std::optional<TestReply> resumed;
    std::size_t gets;
    std::optional<std::string> range;
    std::size_t size;
  };
  // Builds a 416 answer; without a value it has no Content-Range, so the size of the server's file
  // stays unknown.
  const auto unsatisfiable = [](std::optional<std::string> content_range) {
    TestReply reply{.status = 416};
    if (content_range) reply.headers.emplace_back("Content-Range", *content_range);
    return reply;
  };
  const std::vector<Case> cases = {
      // Killed during the flush after the last write: nothing is asked again.
      {"whole", kSize, std::nullopt, 0, std::nullopt, kSize},
      {"longer than the file", kSize + 5, std::nullopt, 1, std::nullopt, kSize},
      {"server's file as long as the part", 4'000'000, unsatisfiable("bytes */4000000"), 1,
       "bytes=4000000-", 4'000'000},
      {"server's file longer", 4'000'000, unsatisfiable("bytes */10000000"), 2, std::nullopt,
       kSize},
      {"no size", 4'000'000, unsatisfiable(std::nullopt), 2, std::nullopt, kSize},
  };
  auto file = serve_file("/film.mkv", kSize);
  const auto whole = testing::serve(file);
  for (const auto& c : cases) {
    leave_part(c.part);
    // The served file starts as the part does, so a wrong resume shows in the bytes.
    if (c.part > kSize) write_file(part(), pattern(c.part));
    server_.route("/film.mkv", [&](const TestRequest& request) {
      const bool resume = request.method == "GET" && request.header("range") &&
                          request.header("range") != "bytes=0-0";
      return resume && c.resumed ? *c.resumed : whole(request);
    });
    const std::size_t before = gets();
    auto answer = start(film_request(url("media.test", "/film.mkv")));
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(answer->state, "ready") << c.name;
    EXPECT_EQ(answer->bytes_downloaded, c.size) << c.name;
    // In the case where the server's file is as long as the part, run() replaces the probe's total
    // of 10,000,000 with the offset, so the record names 4,000,000.
    EXPECT_EQ(answer->bytes_total, c.size) << c.name;
    EXPECT_EQ(read_file(output()), pattern(c.size)) << c.name;
    EXPECT_EQ(gets() - before, c.gets) << c.name;
    // Without a GET in this round, the last one seen would not belong to it.
    if (c.gets > 0) EXPECT_EQ(range_of_last_get(), c.range) << c.name;
    fs::remove(output());
  }
}

TEST_F(DownloadTransfer, AStalledServerEndsOnCancelAtOnceAndOnTheIdleTimeOutKeepingThePart) {
  auto file = serve_file("/film.mkv", kSize);
  server_.route("/film.mkv", [file, whole = testing::serve(file)](const TestRequest& request) {
    TestReply reply = whole(request);
    // Only a GET without a range stalls, so both starts in this test must begin at byte zero.
    if (request.method == "GET" && !request.header("range")) reply.stall_after = 3'000'000;
    return reply;
  });
  // Canceled once two batches are on disk, by when the reader waits on the server, which sends
  // no more: the pending read is aborted.
  auto transfer = start_in_background(film_request(url("media.test", "/film.mkv")));
  // Waits for 2,097,152 bytes. While the part does not exist, file_size returns the largest value
  // and sets the error, so the size test alone would end the loop at once; checking the error
  // keeps it waiting.
  for (std::error_code error; fs::file_size(part(), error) < 2u << 20 || error;) {
    std::this_thread::yield();
  }
  download_registry(app_).lock().request_cancel("vod:1:42");
  auto canceled = transfer.get();
  ASSERT_TRUE(canceled) << canceled.error();
  EXPECT_EQ(canceled->state, "canceled");
  // The bytes read before the cancel are written before the record is built, so its count matches
  // the file.
  EXPECT_EQ(canceled->bytes_downloaded, fs::file_size(part()));
  EXPECT_EQ(stored(), *canceled);

  // With the part left in place the next start would send a range, and the route would not stall
  // it.
  fs::remove(part());
  idle_timeout_ = std::chrono::milliseconds(200);
  auto stalled = start(film_request(url("media.test", "/film.mkv")));
  EXPECT_EQ(stalled, std::unexpected(std::string(
                         "Failed to read download chunk: the server stopped sending data")));
  EXPECT_EQ(stored()->state, "error");
  // Two mebibytes are 2,097,152 bytes, so the other 902,848 sat in an unfinished batch when the
  // time-out struck. They must still reach the disk.
  EXPECT_EQ(stored()->bytes_downloaded, 3'000'000u);
  EXPECT_EQ(fs::file_size(part()), 3'000'000u);
  EXPECT_TRUE(fs::exists(meta()));
}

TEST_F(DownloadTransfer, AServerThatNeverAnswersEndsOnCancelAtOnceAndOnTheIdleTimeOut) {
  auto file = serve_file("/film.mkv", kSize);
  // Raised while the server answers and polled by the test, hence atomic.
  std::atomic<int> waiting{0};
  server_.route("/film.mkv", [&, whole = testing::serve(file)](const TestRequest& request) {
    TestReply reply = whole(request);
    if (request.method == "GET" && !request.header("range")) {
      // Far longer than the test runs, so only the cancel request or the idle time-out can end the
      // wait for the answer's head.
      reply.delay = std::chrono::hours(1);
      ++waiting;
    }
    return reply;
  });
  auto transfer = start_in_background(film_request(url("media.test", "/film.mkv")));
  while (waiting == 0) std::this_thread::yield();
  // The GET has already reached the server here, so the cancel meets a request that is waiting for
  // its answer. No part file was opened yet, which is why the second start needs no cleaning up.
  download_registry(app_).lock().request_cancel("vod:1:42");
  auto canceled = transfer.get();
  ASSERT_TRUE(canceled) << canceled.error();
  EXPECT_EQ(canceled->state, "canceled");

  idle_timeout_ = std::chrono::milliseconds(200);
  EXPECT_EQ(
      start(film_request(url("media.test", "/film.mkv"))),
      std::unexpected(std::string("Failed to start download: the server stopped sending data")));
  EXPECT_EQ(stored()->state, "error");
}

TEST_F(DownloadTransfer, RecordsAnswersThatDoNotContinueThePartFile) {
  struct Case {
    const char* name;
    std::function<TestReply(const TestRequest&)> ranged;
    std::string error;
  };
  auto file = serve_file("/film.mkv", kSize);
  const auto whole = testing::serve(file);
  // The inner function keeps its own copy of the value, because the parameter is gone once the
  // outer one returns. The one-byte body must never reach the part file.
  const auto with_range = [](std::string value) {
    return [value](const TestRequest&) {
      return TestReply{.status = 206, .headers = {{"Content-Range", value}}, .body = "x"};
    };
  };
  // Each value fails a different check. A file of 10,000,000 bytes ends at index 9,999,999, so an
  // end of 10000000 is malformed. The wrong total is consistent in itself, 9999998 of 9999999, and
  // so gets as far as the comparison with the probe's total.
  const std::vector<Case> cases = {
      {"wrong start", with_range("bytes 3999999-9999999/10000000"),
       "Content-Range start 3999999 does not match requested offset 4000000"},
      {"wrong total", with_range("bytes 4000000-9999998/9999999"),
       "Content-Range total 9999999 does not match expected total 10000000"},
      {"no range", [](const TestRequest&) { return TestReply{.status = 206, .body = "x"}; },
       "Missing Content-Range for resumed download"},
      {"asterisk", with_range("bytes */10000000"), "Malformed Content-Range for resumed download"},
      {"end past size", with_range("bytes 4000000-10000000/10000000"),
       "Malformed Content-Range for resumed download"},
      {"gone", [](const TestRequest&) { return TestReply{.status = 404}; },
       "HTTP 404 Not Found while downloading"},
  };
  for (const auto& c : cases) {
    leave_part(4'000'000);
    server_.route("/film.mkv", [&](const TestRequest& request) {
      const bool resume = request.method == "GET" && request.header("range") == "bytes=4000000-";
      return resume ? c.ranged(request) : whole(request);
    });
    auto answer = start(film_request(url("media.test", "/film.mkv")));
    EXPECT_EQ(answer, std::unexpected(c.error)) << c.name;
    const auto record = stored();
    ASSERT_TRUE(record) << c.name;
    EXPECT_EQ(record->state, "error") << c.name;
    EXPECT_EQ(record->error, c.error) << c.name;
    // These answers are refused before the part file is opened, so the count still equals the
    // offset and the earlier bytes stay for another try.
    EXPECT_EQ(record->bytes_downloaded, 4'000'000u) << c.name;
    EXPECT_EQ(fs::file_size(part()), 4'000'000u) << c.name;
    EXPECT_EQ(events().back(), *record) << c.name;
  }
}

TEST_F(DownloadTransfer, FailsABodyOfTheWrongSizeAndKeepsItsPart) {
  auto file = serve_file("/film.mkv", kSize);
  // Short: the server closes cleanly after fewer bytes than the probe announced.
  server_.route("/film.mkv", [file, whole = testing::serve(file)](const TestRequest& request) {
    TestReply reply = whole(request);
    if (request.method == "GET" && !request.header("range")) {
      reply.body.resize(9'000'000);
      // Without a declared length, closing the connection is a normal end of the body. The reader
      // sees no error, and the shortfall is found by the size comparison in finish_download,
      // before the rename.
      reply.framing = TestReply::Framing::kUntilClose;
    }
    return reply;
  });
  EXPECT_EQ(
      start(film_request(url("media.test", "/film.mkv"))),
      std::unexpected(std::string("Download incomplete: received 9000000 of 10000000 bytes")));
  EXPECT_EQ(fs::file_size(part()), 9'000'000u);
  EXPECT_FALSE(fs::exists(output()));

  // Long: the transfer stops reading soon after the announced size is passed.
  server_.route("/film.mkv", [file, whole = testing::serve(file)](const TestRequest& request) {
    TestReply reply = whole(request);
    if (request.method == "GET" && !request.header("range")) {
      reply.generated_size = 1'000'000'000;
    }
    return reply;
  });
  // Without this the next start would resume at 9,000,000 with a range, and the route would not
  // send the oversized body.
  fs::remove(part());
  auto answer = start(film_request(url("media.test", "/film.mkv")));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Download incomplete: received ")) << answer.error();
  EXPECT_TRUE(answer.error().ends_with(" of 10000000 bytes")) << answer.error();
  EXPECT_GT(fs::file_size(part()), kSize);
  // Of the 1,000,000,000 bytes offered, less than one mebibyte beyond the announced size may reach
  // the disk. The exact surplus is left open, so the message is checked only at its start and end.
  EXPECT_LT(fs::file_size(part()), kSize + 1'048'576);
  EXPECT_EQ(stored()->state, "error");
}

TEST_F(DownloadTransfer, RefusesBeforeRecordingAnything) {
  serve_file("/film.mkv", kSize);
  server_.route("/live.m3u8", [](const TestRequest&) {
    return TestReply{.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}}, .body = "#"};
  });
  server_.route("/chunked", [](const TestRequest&) {
    return TestReply{.body = "abc", .framing = TestReply::Framing::kChunked};
  });
  // Larger than any disk here.
  server_.route("/huge.mkv", [](const TestRequest&) {
    return TestReply{.announced_length = 1'000'000'000'000'000'000ull};
  });
  struct Case {
    std::string url;
    std::string error;
  };
  // The refusals come from successive stages: the URL check, then the probe, then the free space
  // check in prepare_transfer, which runs before the "downloading" record is inserted. The huge
  // file announces 10^18 bytes, which the message gives as 1,000,000,000,000 MB.
  const std::vector<Case> cases = {
      {url("private.test", "/film.mkv"), "Download URL is not allowed"},
      {url("media.test", "/live.m3u8"), "HLS playlist URLs are not downloadable"},
      {url("media.test", "/chunked"), "Missing content length"},
      {url("media.test", "/nothing"), "HTTP 404 Not Found"},
      {url("media.test", "/huge.mkv"),
       "Not enough disk space for this download: it needs 1000000000000 MB and "},
  };
  for (const auto& c : cases) {
    auto answer = start(film_request(c.url));
    ASSERT_FALSE(answer) << c.url;
    // The free space, at the end of the last text, changes as the machine works.
    EXPECT_TRUE(answer.error() == c.error ||
                (c.error.ends_with(" and ") && answer.error().starts_with(c.error) &&
                 answer.error().ends_with(" MB are free")))
        << c.url << ": " << answer.error();
  }
  EXPECT_TRUE(!fs::exists(dir()) || fs::is_empty(dir()));
  EXPECT_TRUE(events().empty());
}

TEST_F(DownloadTransfer, ACancelRequestStopsTheBodyAndKeepsThePart) {
  serve_file("/film.mkv", kSize);
  // Asked to stop as soon as the body starts: the next piece ends the transfer.
  on_event([this](const DownloadCatalogEntry& entry) {
    // The listener takes the registry lock itself. That works because progress is announced
    // outside the locked sections; an event sent while the lock was held would block here.
    if (entry.state == "downloading") download_registry(app_).lock().request_cancel(entry.id);
  });
  auto answer = start(film_request(url("media.test", "/film.mkv")));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->state, "canceled");
  EXPECT_EQ(answer->local_path, std::nullopt);
  EXPECT_EQ(answer->error, std::nullopt);
  EXPECT_EQ(stored(), *answer);
  EXPECT_TRUE(fs::exists(part()));
  EXPECT_TRUE(fs::exists(meta()));
  EXPECT_FALSE(fs::exists(output()));
  // store_final gives up the reservation when the record is saved, so a canceled id is free again
  // by the time the answer arrives.
  EXPECT_FALSE(download_registry(app_).any_active());
}

TEST_F(DownloadTransfer, RecordsEveryEndFromTheBlockingPoolNotTheSharedThreads) {
  enum class End { kWhole, kNotFound, kCutShort, kCanceled };
  struct Case {
    const char* name;
    End end;
    const char* state;
  };
  const Case cases[] = {
      {"ready", End::kWhole, "ready"},
      {"an answer that is not the file", End::kNotFound, "error"},
      {"a body cut short", End::kCutShort, "error"},
      {"canceled while streaming", End::kCanceled, "canceled"},
  };
  auto file = std::make_shared<testing::ServedFile>();
  file->content = pattern(kSize);
  // Changed by the test between rounds and read by the route and the listener, which may run on
  // other threads.
  std::atomic<End> end{End::kWhole};
  server_.route("/film.mkv", [&, whole = testing::serve(file)](const TestRequest& request) {
    TestReply reply = whole(request);
    // The probe's HEAD is answered normally in every round, so the failures hit the transfer and
    // not the probe.
    if (request.method != "GET") return reply;
    if (end == End::kNotFound) reply.status = 404;
    if (end == End::kCutShort) reply.stall_after = 2'000'000;
    return reply;
  });
  idle_timeout_ = std::chrono::milliseconds(200);
  const asio::any_io_executor shared = app_.runtime().executor();
  // target() gives null when the executor holds another type, which the next line rules out. The
  // pointer refers into the executor object, so that object has to outlive the listener's use of
  // it.
  const auto* shared_threads = shared.target<asio::io_context::executor_type>();
  ASSERT_NE(shared_threads, nullptr);
  std::mutex lock;
  std::vector<std::string> ends_on_shared_threads;
  on_event([&](const DownloadCatalogEntry& entry) {
    if (entry.state == "downloading") {
      if (end == End::kCanceled) download_registry(app_).lock().request_cancel(entry.id);
      return;
    }
    // The record was written just before it is announced, on the same thread.
    std::lock_guard guard(lock);
    // True only on a thread that is running the shared io_context; a final record announced there
    // means the blocking catalog write happened there as well.
    if (shared_threads->running_in_this_thread()) ends_on_shared_threads.push_back(entry.state);
  });
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    end = c.end;
    // A new id for each round gives it its own record and output file, so an earlier round cannot
    // satisfy the check.
    const std::string id = "vod:1:" + std::to_string(++round);
    start_in_background(film_request(url("media.test", "/film.mkv"), id, "Film.mkv")).get();
    EXPECT_EQ(stored(id).value_or(DownloadCatalogEntry{}).state, c.state);
    std::lock_guard guard(lock);
    EXPECT_TRUE(ends_on_shared_threads.empty()) << ends_on_shared_threads.front();
    ends_on_shared_threads.clear();
  }
}

TEST_F(DownloadTransfer, RunsManyAtOnceAndOneForEachIdAndOutput) {
  serve_file("/film.mkv", 2'000'000);
  // The first transfer holds its id and output while its probe waits on the server.
  std::promise<void> release;
  // The route keeps a copy of the shared future, and waiting on it does not use it up.
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> reached;
  auto file = std::make_shared<testing::ServedFile>();
  file->content = pattern(1000);
  server_.route("/slow", [&, released, whole = testing::serve(file)](const TestRequest& request) {
    if (request.method == "HEAD") {
      // A promise can be set only once, so this route allows for a single HEAD request.
      reached.set_value();
      released.wait();
    }
    return whole(request);
  });
  auto slow = start_in_background(film_request(url("media.test", "/slow"), "slow", "clip.mp4"));
  reached.get_future().wait();
  EXPECT_EQ(start(film_request(url("media.test", "/film.mkv"), "slow", "other.mp4")),
            std::unexpected(std::string("Download already active: slow")));
  // A different id, but "slow:" leads to the same file name as "slow", so here the output is what
  // collides.
  EXPECT_EQ(start(film_request(url("media.test", "/film.mkv"), "slow:", "clip.mp4")),
            std::unexpected(std::string("Download output already active: slow-clip.mp4")));
  // Has to come before slow.get(), since the server holds the first transfer's probe until then.
  release.set_value();
  ASSERT_TRUE(slow.get());
  // The reservation is gone by now; the finished file on disk is what refuses this start.
  EXPECT_EQ(start(film_request(url("media.test", "/film.mkv"), "slow:", "clip.mp4")),
            std::unexpected(std::string("Download output already exists: slow-clip.mp4")));

  // Eight transfers at once: every record reaches the catalog.
  std::vector<std::future<std::expected<DownloadCatalogEntry, std::string>>> running;
  for (int i = 0; i < 8; ++i) {
    running.push_back(start_in_background(
        film_request(url("media.test", "/film.mkv"), "id" + std::to_string(i), "f.mkv")));
  }
  for (auto& answer : running) {
    auto entry = answer.get();
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(read_file(*entry->local_path), pattern(2'000'000));
  }
  auto catalog = load_catalog_locked(app_);
  ASSERT_TRUE(catalog);
  // Eight plus the slow one; the refused starts left no record. Each final save loads, changes and
  // writes the catalog under one lock, so transfers that end together do not overwrite each
  // other's entries.
  EXPECT_EQ(catalog->size(), 9u);
  for (const auto& [id, entry] : *catalog) EXPECT_EQ(entry.state, "ready") << id;
}

TEST(ContentRange, ParsesOnlyTheWholeForm) {
  struct Case {
    std::string value;
    bool ok;
  };
  // Checked against offset 10 and total 20, so 10-19 is the exact rest, ending at the last index.
  // The unit may be in capitals and numbers may carry a plus sign. A total of 21 parses but does
  // not match, "*" is no number, 19-10 runs backwards, and "bytes=" lacks the space after the
  // unit.
  const std::vector<Case> cases = {
      {"bytes 10-19/20", true}, {"BYTES +10-19/+20", true}, {"bytes 10-19/21", false},
      {"bytes 10-19/*", false}, {"bytes 19-10/20", false},  {"items 10-19/20", false},
      {"bytes 10-19", false},   {"bytes=10-19/20", false},  {"bytes 10-1x/20", false},
  };
  for (const auto& c : cases) {
    http::fields headers;
    headers.set(http::field::content_range, c.value);
    const auto checked = check_resume_content_range(headers, 10, 20);
    EXPECT_EQ(checked.has_value(), c.ok) << c.value << " " << (checked ? "" : checked.error());
  }
}

}  // namespace
}  // namespace orvane::downloads
