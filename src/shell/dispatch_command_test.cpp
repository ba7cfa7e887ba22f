/*
 * Drives command dispatch from the outside: a call carries a Resolver whose callback fulfils a
 * promise or fills a local, and the test compares what arrives with expected JSON. One part runs
 * the product's command table and pins its results, error texts and run kinds. Another runs a
 * small table that exists only in this suite, to reach argument kinds and task behaviour under
 * controlled handlers. The remaining tests cover the thread that answers, calls that overlap, a
 * call still open when the App is destroyed, and the single answer of a Resolver.
 */
#include "shell/dispatch_command.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell_base/app.hpp"
#include "shell/shell_commands.hpp"

namespace orvane::shell {
namespace {

using namespace std::chrono_literals;

}  // namespace

// The prefix keeps a result and an error with equal JSON apart: the string x prints as ok "x" or
// as error "x".
void PrintTo(const InvokeAnswer& answer, std::ostream* out) {
  *out << (answer ? "ok " + answer->dump() : "error " + answer.error().dump());
}

namespace {

// Placeholder paths: the commands called in this suite are checked without any file being set up
// under them.
AppFolders test_folders() {
  return {std::filesystem::path("/nonexistent/config"), std::filesystem::path("/nonexistent/data"),
          std::filesystem::path("/nonexistent/cache")};
}

// value() throws on malformed text, so a typo in a case row fails the test instead of being
// compared as something else.
Json json(std::string_view text) { return common::parse_json(text).value(); }

// Sends one call as the shell does and waits for its answer.
class Caller {
 public:
  explicit Caller(App& app) : app_(app) {}

  // Returns the future without waiting on it; a sync command has already answered by then. Without
  // a table the call goes through handle_invoke to the product table. With one, the not-found
  // rejection is repeated here, because handle_invoke takes no table.
  std::future<InvokeAnswer> send(std::string command, InvokeArgs args,
                                 const CommandTable* table = nullptr) {
    // The callback can run after send has returned, so it shares ownership of the promise.
    // set_value throws when called twice, so this also relies on the Resolver answering only once.
    auto promise = std::make_shared<std::promise<InvokeAnswer>>();
    auto answer = promise->get_future();
    Invoke invoke{std::move(command), std::move(args),
                  Resolver([promise](InvokeAnswer a) { promise->set_value(std::move(a)); }), app_};
    if (table == nullptr) {
      handle_invoke(std::move(invoke));
    } else if (!dispatch_command(invoke, *table)) {
      // A false answer left the invoke whole, so its command and resolver can still be used here.
      invoke.resolver.reject(Json(command_not_found(invoke.command)));
    }
    return answer;
  }

  InvokeAnswer call(std::string command, InvokeArgs args, const CommandTable* table = nullptr) {
    auto answer = send(std::move(command), std::move(args), table);
    if (answer.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return std::unexpected(Json("no answer"));
    }
    return answer.get();
  }

 private:
  App& app_;
};

// One row of a table test: the call to send and the answer it must get. ok says which side of the
// answer must be filled, and the JSON in answer is compared with whichever side is.
struct Case {
  const char* command;
  const char* args;  // JSON text; nullptr sends a raw byte payload
  bool ok;
  const char* answer;  // JSON text of the result or of the error
};

// A full request in object form. subtitle is null, metadata holds a null beside a string, and
// unknown is an extra key, so the rows that succeed with it also show that all three are accepted.
constexpr const char* kPlayRequest =
    R"({"src":"https://x/v.mp4","title":"T","mediaType":"movie","subtitle":null,)"
    R"("metadata":["2024",null],"poster":"p","resumePosition":12.5,"unknown":1})";

// Joins raw text, so a request can repeat a key, as repeated_src does below, and still pass
// through the same parser as the other rows.
std::string with_request(std::string_view request) {
  return std::string(R"({"request":)") + std::string(request) + "}";
}

// Sends each row through handle_invoke and compares the complete answer. Error texts are matched
// whole, so a change of wording in the argument reading shows up here.
TEST(DispatchCommand, AnswersTheProductTable) {
  const std::string play = with_request(kPlayRequest);
  // The array form gives the seven fields by position: src, title and mediaType as text, then four
  // nulls. short_array below stops after three elements and is refused for its length.
  const std::string array_form = with_request(R"(["s","t","m",null,null,null,null])");
  const std::string no_media_type = with_request(R"({"src":"s","title":"t"})");
  // The next three requests each break one rule: text where a number belongs, a number among the
  // metadata strings, and src given twice.
  const std::string text_position =
      with_request(R"({"src":"s","title":"t","mediaType":"m","resumePosition":"1"})");
  const std::string number_metadata =
      with_request(R"({"src":"s","title":"t","mediaType":"m","metadata":[1]})");
  const std::string repeated_src =
      with_request(R"({"src":"s","title":"t","mediaType":"m","src":"u"})");
  const std::string short_array = with_request(R"(["s","t","m"])");
  // A 31-character name that is not in the table; the answer must repeat it in full. This string
  // and not_found have to outlive cases, which holds only their c_str() pointers.
  const std::string thirty_one(31, 'g');
  const std::string not_found = "\"Command " + thirty_one + " not found\"";
  const Case cases[] = {
      // Names match byte for byte only.
      {"Greet", R"({"name":"x"})", false, R"("Command Greet not found")"},
      {"greet ", R"({"name":"x"})", false, R"("Command greet  not found")"},
      {thirty_one.c_str(), "{}", false, not_found.c_str()},
      // Refused by the target check, before any name lookup or connection.
      {"fetch_url", R"({"url":"http://127.0.0.1/"})", false,
       R"("stream proxy target host is not allowed")"},
      {"", "{}", false, R"("Command  not found")"},
      {"prepare_stream_proxy", R"({"url":"http://x/a.ts"})", false,
       R"("invalid args `filename` for command `prepare_stream_proxy`: command prepare_stream_proxy missing required key filename")"},
      {"release_stream_proxy", R"({"id":7})", false,
       R"("invalid args `id` for command `release_stream_proxy`: invalid type: integer `7`, expected a string")"},
      // Text arguments.
      {"greet", R"({"name":"Ada"})", true, R"("Hello, Ada! You've been greeted from Orvane TV.")"},
      {"greet", "{}", false,
       R"("invalid args `name` for command `greet`: command greet missing required key name")"},
      {"greet", "[]", false,
       R"("invalid args `name` for command `greet`: command greet missing required key name")"},
      {"greet", R"({"name":5})", false,
       R"("invalid args `name` for command `greet`: invalid type: integer `5`, expected a string")"},
      {"greet", R"({"name":null})", false,
       R"("invalid args `name` for command `greet`: invalid type: null, expected a string")"},
      {"greet", R"({"name":"a","name":"b"})", false,
       R"("invalid args `name` for command `greet`: duplicate field `name`")"},
      {"greet", nullptr, false,
       R"("invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call used a bytes payload")"},
      // A command without arguments ignores whatever it is given.
      {"get_update_target", "{}", true, R"("linux-x86_64")"},
      {"get_update_target", R"({"target":"windows-x86_64","x":[1]})", true, R"("linux-x86_64")"},
      {"get_update_target", nullptr, true, R"("linux-x86_64")"},
      {"install_apk", R"({"path":"/tmp/a.apk"})", false,
       R"("APK install is only supported on Android")"},
      {"install_apk", "{}", false,
       R"("invalid args `path` for command `install_apk`: command install_apk missing required key path")"},
      // Other platforms' commands: their fixed value once the arguments are read.
      {"ios_open_vlc", R"({"src":"https://x/v.ts"})", true, "false"},
      {"ios_open_vlc", "{}", false,
       R"("invalid args `src` for command `ios_open_vlc`: command ios_open_vlc missing required key src")"},
      {"ios_native_play_video", play.c_str(), true, "false"},
      {"macos_native_play_video", play.c_str(), true, "false"},
      {"ios_native_play_video", array_form.c_str(), true, "false"},
      {"ios_native_play_video", "{}", false,
       R"("invalid args `request` for command `ios_native_play_video`: command ios_native_play_video missing required key request")"},
      {"macos_native_play_video", no_media_type.c_str(), false,
       R"("invalid args `request` for command `macos_native_play_video`: missing field `mediaType`")"},
      {"ios_native_play_video", text_position.c_str(), false,
       R"("invalid args `request` for command `ios_native_play_video`: invalid type: string \"1\", expected f64")"},
      {"ios_native_play_video", number_metadata.c_str(), false,
       R"("invalid args `request` for command `ios_native_play_video`: invalid type: integer `1`, expected a string")"},
      {"ios_native_play_video", repeated_src.c_str(), false,
       R"("invalid args `request` for command `ios_native_play_video`: duplicate field `src`")"},
      {"ios_native_play_video", short_array.c_str(), false,
       R"("invalid args `request` for command `ios_native_play_video`: invalid length 3, expected struct NativeVideoPlaybackRequest with 7 elements")"},
      {"macos_native_play_video", R"({"request":"x"})", false,
       R"("invalid args `request` for command `macos_native_play_video`: invalid type: string \"x\", expected struct NativeVideoPlaybackRequest")"},
      {"ios_native_close_video", "{}", true, "null"},
      {"macos_native_close_video", nullptr, true, "null"},
      {"ios_native_toggle_pause", "{}", true, "null"},
      {"macos_native_toggle_pause", "{}", true, "null"},
      {"ios_native_enter_live_pip", R"({"attemptId":"a"})", true, "false"},
      {"ios_native_exit_live_pip", R"({"attemptId":"a"})", true, "false"},
      {"macos_native_enter_live_pip", R"({"attemptId":"a"})", true, "false"},
      {"macos_native_exit_live_pip", R"({"attemptId":"a"})", true, "false"},
      {"ios_native_enter_live_pip", R"({"attemptId":5})", false,
       R"("invalid args `attemptId` for command `ios_native_enter_live_pip`: invalid type: integer `5`, expected a string")"},
      {"ios_native_exit_live_pip", "{}", false,
       R"("invalid args `attemptId` for command `ios_native_exit_live_pip`: command ios_native_exit_live_pip missing required key attemptId")"},
      {"macos_native_enter_live_pip", nullptr, false,
       R"("invalid args `attemptId` for command `macos_native_enter_live_pip`: command macos_native_enter_live_pip expected a value for key attemptId but the IPC call used a bytes payload")"},
      {"macos_native_exit_live_pip", R"({"attemptId":null})", false,
       R"("invalid args `attemptId` for command `macos_native_exit_live_pip`: invalid type: null, expected a string")"},
  };
  // One App serves all rows, so a new row must not leave state behind that changes the answer of a
  // later one.
  App app(test_folders(), {.async = 2, .blocking = 1});
  Caller caller(app);
  for (const auto& c : cases) {
    // A row with null args sends three raw bytes instead of JSON. Commands that need an argument
    // must refuse them, while get_update_target and macos_native_close_video still succeed.
    InvokeArgs args = c.args ? InvokeArgs(json(c.args)) : InvokeArgs(InvokeBytes{1, 2, 3});
    const auto answer = caller.call(c.command, std::move(args));
    const Json expected = json(c.answer);
    // Both checks are non-fatal, so the loop goes on after a bad row, and the message names the
    // row by command and arguments.
    EXPECT_EQ(answer.has_value(), c.ok) << c.command << " " << (c.args ? c.args : "<bytes>");
    EXPECT_EQ(answer ? *answer : answer.error(), expected)
        << c.command << " " << (c.args ? c.args : "<bytes>");
  }
}

// Pins the run kind of each command, so adding or removing a command, or moving it between sync,
// async and blocking, needs a matching change in this map.
TEST(CommandTable, RegistersEachCommandOnceWithHowItRuns) {
  const std::map<std::string_view, Runs> expected = {
      {"greet", Runs::sync},
      {"get_update_target", Runs::sync},
      {"fetch_url", Runs::async},
      {"guide_fetch_open", Runs::async},
      {"guide_fetch_read", Runs::async},
      {"guide_fetch_close", Runs::sync},
      {"start_download", Runs::async},
      {"probe_download_url", Runs::async},
      {"list_downloads", Runs::blocking},
      {"get_download", Runs::blocking},
      {"cancel_download", Runs::blocking},
      {"prepare_download_playback", Runs::blocking},
      {"delete_download", Runs::blocking},
      {"clear_downloads", Runs::async},
      {"load_native_auth_state", Runs::blocking},
      {"save_native_auth_state", Runs::blocking},
      {"clear_native_auth_state", Runs::blocking},
      {"load_device_pairing_state", Runs::blocking},
      {"save_device_pairing_state", Runs::blocking},
      {"open_in_vlc", Runs::sync},
      {"download_android_update", Runs::async},
      {"install_apk", Runs::sync},
      {"prepare_stream_proxy", Runs::async},
      {"release_stream_proxy", Runs::async},
      {"native_take_live_action", Runs::sync},
      {"native_play_live", Runs::async},
      {"native_update_live", Runs::async},
      {"native_stop_live", Runs::async},
      {"native_select_live_audio_track", Runs::async},
      {"native_select_live_text_track", Runs::async},
      {"ios_open_vlc", Runs::async},
      {"ios_native_play_video", Runs::async},
      {"macos_native_play_video", Runs::async},
      {"ios_native_close_video", Runs::async},
      {"macos_native_close_video", Runs::async},
      {"ios_native_toggle_pause", Runs::async},
      {"macos_native_toggle_pause", Runs::async},
      {"ios_native_enter_live_pip", Runs::async},
      {"ios_native_exit_live_pip", Runs::async},
      {"macos_native_enter_live_pip", Runs::async},
      {"macos_native_exit_live_pip", Runs::async},
  };
  // Keyed by name, so a command listed twice would collapse into one entry and could pass the map
  // comparison. The size check counts the raw entries instead: a second greet would give 42
  // against the 41 names expected.
  std::map<std::string_view, Runs> registered;
  for (const Command& command : command_table().commands()) registered[command.name] = command.runs;
  EXPECT_EQ(registered, expected);
  EXPECT_EQ(command_table().commands().size(), expected.size());
}

// A miss must leave the call usable: no answer has been sent, the resolver still counts as
// unanswered, and the caller can reject it afterwards.
TEST(DispatchCommand, LeavesUnknownNamesToTheShell) {
  App app(test_folders(), {.async = 1, .blocking = 1});
  std::optional<InvokeAnswer> answer;
  // The name extends a real one, so a lookup that accepted a matching prefix would wrongly run
  // greet here.
  Invoke invoke{"greet2", Json::object(), Resolver([&](InvokeAnswer a) { answer = std::move(a); }),
                app};
  EXPECT_FALSE(dispatch_command(invoke));
  EXPECT_FALSE(answer.has_value());
  EXPECT_FALSE(invoke.resolver.answered());
  invoke.resolver.reject(Json(command_not_found(invoke.command)));
  EXPECT_EQ(answer, InvokeAnswer(std::unexpected(Json("Command greet2 not found"))));
}

// The callback records the thread it runs on. A sync command answers before dispatch_command
// returns, so no wait or lock is needed, and a missing answer leaves answered_on empty, which
// fails the comparison.
TEST(DispatchCommand, AnswersSyncCommandsOnTheCallingThread) {
  App app(test_folders(), {.async = 1, .blocking = 1});
  std::optional<std::thread::id> answered_on;
  Invoke invoke{"greet", json(R"({"name":"x"})"),
                Resolver([&](InvokeAnswer) { answered_on = std::this_thread::get_id(); }), app};
  EXPECT_TRUE(dispatch_command(invoke));
  EXPECT_EQ(answered_on, std::this_thread::get_id());
}

// Ties the command's function and the constant to one literal, so changing either of them alone is
// noticed.
TEST(DispatchCommand, GivesTheUpdaterTheSameTarget) {
  EXPECT_EQ(get_update_target(), kUpdateTarget);
  EXPECT_EQ(kUpdateTarget, "linux-x86_64");
}

// Commands registered by this suite only, to exercise the argument kinds and the task side.
std::atomic<int> g_handler_calls = 0;

// Joins both arguments, so the answer shows which value landed in which parameter: track 3 with
// attempt a gives 3@a, and an absent or null track puts the placeholder before the @.
std::string select_text_track(const std::optional<std::string>& track_id,
                              const std::string& attempt_id) {
  ++g_handler_calls;
  return track_id.value_or("<none>") + "@" + attempt_id;
}

// Writes an absent argument as an explicit null, so missing headers and an empty map give
// different answers.
Json describe_fetch(const std::optional<std::map<std::string, std::string>>& headers,
                    std::optional<std::uint64_t> timeout_ms) {
  ++g_handler_calls;
  return {{"headers", headers ? Json(*headers) : Json(nullptr)},
          {"timeoutMs", timeout_ms ? Json(*timeout_ms) : Json(nullptr)}};
}

// Covers a handler without a result value: success is answered as null, and a structured error
// must reach the caller as the same JSON object, not flattened to text.
std::expected<void, Json> open_with_code(bool local) {
  if (local) return {};
  return std::unexpected(Json{{"code", "invalid_target"}, {"message", "not allowed"}});
}

// Answers its id after the given delay; "forever" never finishes on its own.
boost::asio::awaitable<std::string> echo_later(const std::string& id,
                                               std::optional<std::uint64_t> delay_ms) {
  ++g_handler_calls;
  // The timer uses the coroutine's own executor, so waiting suspends this call without holding a
  // thread that other calls need.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  // Without a delay the wait is an hour, far beyond the five seconds a test allows, so such a call
  // stays open until something else ends it.
  timer.expires_after(delay_ms ? std::chrono::milliseconds(*delay_ms) : std::chrono::hours(1));
  co_await timer.async_wait(boost::asio::use_awaitable);
  co_return id;
}

// Gives its id back only if run_blocking ran the lambda on a different thread. Otherwise the
// answer is empty and the row that expects "b" fails.
boost::asio::awaitable<std::optional<std::string>> blocking_lookup(App& app,
                                                                   const std::string& id) {
  // Read before the co_await, because the coroutine may resume on another thread afterwards.
  const auto caller = std::this_thread::get_id();
  auto worker = co_await run_blocking(app.runtime(), [] { return std::this_thread::get_id(); });
  co_return worker != caller ? std::optional<std::string>(id) : std::nullopt;
}

// Built on first use and kept for the rest of the run, so the reference stays valid for calls
// still in progress. Argument readers stand in the order of the handler's parameters, each with
// its JSON key. The App parameter of blocking_lookup has no reader, since it does not come from
// the JSON.
const CommandTable& test_table() {
  static const CommandTable table({
      sync_command<&select_text_track>("select_text_track", optional_text("trackId"),
                                       text("attemptId")),
      sync_command<&describe_fetch>("describe_fetch", optional_text_map("headers"),
                                    optional_u64("timeoutMs")),
      sync_command<&open_with_code>("open_with_code", boolean("local")),
      async_command<&echo_later>("echo_later", text("id"), optional_u64("delayMs")),
      async_command<&blocking_lookup>("blocking_lookup", text("id")),
  });
  return table;
}

// Arguments are read in the order they are listed: with a trackId of 3 and no attemptId, both are
// wrong, but the error names trackId. The timeoutMs of 18446744073709551615 is the largest 64-bit
// unsigned value and must come back exact, which a detour through double would not manage.
TEST(DispatchCommand, ReadsEveryArgumentKindAndStopsAtTheFirstError) {
  const Case cases[] = {
      {"select_text_track", R"({"trackId":"3","attemptId":"a"})", true, R"("3@a")"},
      {"select_text_track", R"({"trackId":null,"attemptId":"a"})", true, R"("<none>@a")"},
      {"select_text_track", R"({"attemptId":"a"})", true, R"("<none>@a")"},
      {"select_text_track", R"({"trackId":3,"attemptId":"a"})", false,
       R"("invalid args `trackId` for command `select_text_track`: invalid type: integer `3`, expected a string")"},
      {"select_text_track", R"({"trackId":3})", false,
       R"("invalid args `trackId` for command `select_text_track`: invalid type: integer `3`, expected a string")"},
      {"select_text_track", R"({"trackId":"3"})", false,
       R"("invalid args `attemptId` for command `select_text_track`: command select_text_track missing required key attemptId")"},
      {"select_text_track", nullptr, false,
       R"("invalid args `trackId` for command `select_text_track`: command select_text_track expected a value for key trackId but the IPC call used a bytes payload")"},
      {"describe_fetch", R"({"headers":{"a":"1"},"timeoutMs":18446744073709551615})", true,
       R"({"headers":{"a":"1"},"timeoutMs":18446744073709551615})"},
      {"describe_fetch", R"({"headers":null})", true, R"({"headers":null,"timeoutMs":null})"},
      {"describe_fetch", R"({"headers":{"a":1}})", false,
       R"("invalid args `headers` for command `describe_fetch`: invalid type: integer `1`, expected a string")"},
      {"describe_fetch", R"({"timeoutMs":-1})", false,
       R"("invalid args `timeoutMs` for command `describe_fetch`: invalid value: integer `-1`, expected u64")"},
      {"describe_fetch", R"({"timeoutMs":1.5})", false,
       R"("invalid args `timeoutMs` for command `describe_fetch`: invalid type: floating point `1.5`, expected u64")"},
      {"open_with_code", R"({"local":true})", true, "null"},
      {"open_with_code", R"({"local":false})", false,
       R"({"code":"invalid_target","message":"not allowed"})"},
      {"open_with_code", "{}", false,
       R"("invalid args `local` for command `open_with_code`: command open_with_code missing required key local")"},
      {"open_with_code", R"({"local":"true"})", false,
       R"("invalid args `local` for command `open_with_code`: invalid type: string \"true\", expected a boolean")"},
      {"echo_later", R"({"id":"x","delayMs":0})", true, R"("x")"},
      {"echo_later", R"({"delayMs":0})", false,
       R"("invalid args `id` for command `echo_later`: command echo_later missing required key id")"},
      {"blocking_lookup", R"({"id":"b"})", true, R"("b")"},
  };
  App app(test_folders(), {.async = 2, .blocking = 1});
  Caller caller(app);
  for (const auto& c : cases) {
    // Taken afresh for each row, since the rows that succeed raise the counter too.
    const int calls_before = g_handler_calls;
    // The bytes payload is empty here and must still be refused as bytes, not treated as an object
    // with a missing key.
    InvokeArgs args = c.args ? InvokeArgs(json(c.args)) : InvokeArgs(InvokeBytes{});
    const auto answer = caller.call(c.command, std::move(args), &test_table());
    const auto label = std::string(c.command) + " " + (c.args ? c.args : "<bytes>");
    EXPECT_EQ(answer.has_value(), c.ok) << label;
    EXPECT_EQ(answer ? *answer : answer.error(), json(c.answer)) << label;
    // A row can also fail inside its handler, as open_with_code does with a JSON object, so
    // argument errors are picked out by their text. answer holds JSON text, hence the leading
    // quote in the prefix.
    const bool argument_error = !c.ok && std::string_view(c.answer).starts_with("\"invalid args");
    if (argument_error) {
      // call has already waited for the answer, so an unchanged counter means that reading the
      // arguments failed before the handler was entered.
      EXPECT_EQ(g_handler_calls, calls_before) << "handler ran for " << label;
    }
  }
}

// Starts the slow call first. Each future must still receive its own id, and the arrivals must
// follow the delays of 300 and 0 ms rather than the order of sending; if the first call held up
// the second, they would read slow, fast.
TEST(DispatchCommand, AnswersEachAsyncCallToItsOwnCaller) {
  App app(test_folders(), {.async = 2, .blocking = 1});
  Caller caller(app);
  std::mutex lock;
  std::vector<std::string> arrivals;
  // Does the work of Caller::send with a callback that also logs the id. The log needs a lock
  // because answers may arrive on different threads of the App.
  auto send = [&](std::string id, int delay_ms) {
    auto promise = std::make_shared<std::promise<InvokeAnswer>>();
    auto answer = promise->get_future();
    Invoke invoke{"echo_later", Json{{"id", id}, {"delayMs", delay_ms}},
                  Resolver([&, promise, id](InvokeAnswer a) {
                    {
                      // The id is logged before the promise is fulfilled, so once both futures are
                      // ready the log is complete and can be read without the lock. The inner
                      // scope frees the lock before set_value wakes the test.
                      std::lock_guard guard(lock);
                      arrivals.push_back(id);
                    }
                    promise->set_value(std::move(a));
                  }),
                  app};
    // An asynchronous command is taken at once and answered later.
    EXPECT_TRUE(dispatch_command(invoke, test_table()));
    return answer;
  };
  auto slow = send("slow", 300);
  auto fast = send("fast", 0);
  // Fatal on failure, because get() on a call that was not answered would block.
  ASSERT_EQ(slow.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(fast.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(slow.get(), InvokeAnswer(Json("slow")));
  EXPECT_EQ(fast.get(), InvokeAnswer(Json("fast")));
  EXPECT_EQ(arrivals, (std::vector<std::string>{"fast", "slow"}));
}

// Destroying the App while a call is open must still produce an answer, so that whoever waits on
// it is released with kUnansweredError.
TEST(DispatchCommand, AnswersCallsThatCanNoLongerFinish) {
  // Declared outside the block so that it outlives the App and can be read after the App is gone.
  std::future<InvokeAnswer> pending;
  {
    App app(test_folders(), {.async = 1, .blocking = 1});
    // No delayMs is given, so echo_later waits for its hour and is still open when the block ends.
    // The temporary Caller can go at once, since the callback owns the promise.
    pending = Caller(app).send("echo_later", Json{{"id", "never"}}, &test_table());
    // Gives the coroutine time to reach its timer, so that the App is normally destroyed with the
    // call under way rather than just queued.
    std::this_thread::sleep_for(50ms);
    EXPECT_NE(pending.wait_for(0s), std::future_status::ready);
  }
  // Waits for zero time on purpose: the answer must have been given before the App's destructor
  // returned.
  ASSERT_EQ(pending.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(pending.get(), InvokeAnswer(std::unexpected(Json(Resolver::kUnansweredError))));
}

// The first answer wins: resolve(1) is delivered, and the later reject and the destructor add
// nothing. A resolver destroyed without an answer sends the unanswered error itself, so the two
// resolvers leave two answers in all.
TEST(Resolver, AnswersOnceAndAnErrorWhenDropped) {
  std::vector<InvokeAnswer> answers;
  {
    Resolver resolver([&](InvokeAnswer a) { answers.push_back(std::move(a)); });
    resolver.resolve(Json(1));
    resolver.reject(Json("late"));
  }
  {
    Resolver dropped([&](InvokeAnswer a) { answers.push_back(std::move(a)); });
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], InvokeAnswer(Json(1)));
  EXPECT_EQ(answers[1], InvokeAnswer(std::unexpected(Json(Resolver::kUnansweredError))));
}

}  // namespace
}  // namespace orvane::shell
