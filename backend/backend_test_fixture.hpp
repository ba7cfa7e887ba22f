/*
 * Hosts the server inside the test process on a thread of its own, while the test talks to it over
 * real sockets. SetUp picks the folder and calls start, which builds the configuration, lets
 * configure change it and launches the server; stop ends the thread but leaves the folder, so stop
 * followed by start is a restart on the same data. The verb helpers go through call, which opens a
 * new connection from client_address_ for each request. Mailed codes are read back from the spool
 * folder, which ties the account helpers to the server's file output.
 */
#pragma once
// A real backend on 127.0.0.1 (a port the system picks) in a fresh data folder, with a clock the
// test can move, and a small blocking HTTP client to talk to it.

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "server.hpp"

namespace orvane::backend::testing {

// From call, body stays null when the answer has none, as with a 204, and is a discarded JSON
// value when the text does not parse. call_raw leaves headers empty.
struct HttpAnswer {
  unsigned status = 0;
  nlohmann::json body;
  std::map<std::string, std::string> headers;
};

// The leading :: is needed, because plain testing would name the enclosing namespace here and not
// GoogleTest's.
class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test programs apart and the counter keeps the tests of one
    // program apart. Leftovers under the same name are removed before the server starts.
    data_dir_ =
        std::filesystem::temp_directory_path() /
        ("orvane-backend-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(data_dir_);
    start();
  }

  void TearDown() override {
    // The server has to be gone before its folder is deleted, since it works on files in there.
    stop();
    std::filesystem::remove_all(data_dir_);
  }

  // Runs on each start, after the folder, port and clock are set, so an override can replace those
  // too. The configuration is moved into the server afterwards.
  virtual void configure(BackendConfig&) {}

  void start() {
    BackendConfig config;
    config.data_dir = data_dir_;
    config.port = 0;
    // The offset is read again on each call, so advance_clock takes effect in a running server,
    // and it survives a restart.
    config.clock = [this] { return std::chrono::system_clock::now() + offset_.load(); };
    configure(config);
    auto server = Server::create(std::move(config));
    // A failure here leaves server_ null, which makes the later stop do nothing. When SetUp fails
    // this way, GoogleTest skips the test body.
    ASSERT_TRUE(server.has_value()) << server.error();
    server_ = std::move(*server);
    thread_ = std::thread([s = server_.get()] { s->run(); });
  }

  void stop() {
    // Lets TearDown follow a test that has already stopped the server; joining the thread twice
    // would throw.
    if (!server_) return;
    server_->stop();
    // The thread uses the server through a raw pointer, so it must have ended before the server is
    // destroyed.
    thread_.join();
    server_.reset();
  }

  // Steps add up: 40 and then 20 seconds put the clock 60 ahead of real time, which keeps running.
  // Load and store are separate steps, so only the test's thread may call this.
  void advance_clock(std::chrono::seconds by) { offset_ = offset_.load() + by; }

  HttpAnswer call(boost::beast::http::verb method, const std::string& target,
                  const std::string& body = "",
                  const std::map<std::string, std::string>& headers = {}) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    connect(socket);
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!body.empty()) req.set(http::field::content_type, "application/json");
    // Set after the defaults, so a header passed in replaces the one of the same name.
    for (const auto& [name, value] : headers) req.set(name, value);
    req.body() = body;
    // Derives Content-Length from the body, so it has to come after the body is set.
    req.prepare_payload();
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    HttpAnswer answer;
    answer.status = res.result_int();
    // Names keep the server's spelling and lookups are case-sensitive; of a repeated field the
    // last value stays.
    for (const auto& field : res) answer.headers[std::string(field.name_string())] = field.value();
    if (!res.body().empty()) answer.body = nlohmann::json::parse(res.body(), nullptr, false);
    return answer;
  }

  // Sends the text as it stands (headers only, for instance) and reads one answer.
  HttpAnswer call_raw(const std::string& text) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    connect(socket);
    boost::asio::write(socket, boost::asio::buffer(text));
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return {res.result_int(), nlohmann::json::parse(res.body(), nullptr, false), {}};
  }

  HttpAnswer get(const std::string& target, const std::string& token = "") {
    return call(boost::beast::http::verb::get, target, "", auth(token));
  }
  HttpAnswer post(const std::string& target, const nlohmann::json& body,
                  const std::string& token = "") {
    return call(boost::beast::http::verb::post, target, body.dump(), auth(token));
  }
  HttpAnswer patch(const std::string& target, const nlohmann::json& body,
                   const std::string& token = "") {
    return call(boost::beast::http::verb::patch, target, body.dump(), auth(token));
  }
  HttpAnswer del(const std::string& target, const std::string& token = "") {
    return call(boost::beast::http::verb::delete_, target, "", auth(token));
  }

  // The newest spooled mail to `email`, and the code it carries.
  std::string mailed_code(const std::string& email) {
    std::string code;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir_ / "mail-spool")) {
      if (entry.path().extension() == ".eml") files.push_back(entry.path());
    }
    // Directory order is unspecified. After sorting, later matches overwrite earlier ones, so the
    // file names have to sort in the order of sending.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The recipient must be the very first line of the mail; a match further down does not
      // count.
      if (text.find("To: " + email + "\r\n") != 0) continue;
      std::smatch m;
      if (std::regex_search(text, m, std::regex("code: ([A-Za-z0-9_.-]+)"))) code = m[1];
    }
    return code;
  }

  std::size_t mail_count() {
    std::size_t n = 0;
    // directory_iterator throws on a missing folder, and a server that has sent nothing may not
    // have one.
    if (!std::filesystem::exists(data_dir_ / "mail-spool")) return 0;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir_ / "mail-spool")) {
      n += entry.path().extension() == ".eml";
    }
    return n;
  }

  HttpAnswer sign_up(const std::string& email, const std::string& password = "correct horse") {
    return post("/api/collections/users/records", {{"email", email},
                                                   {"password", password},
                                                   {"passwordConfirm", password},
                                                   {"emailVisibility", true}});
  }

  // Signs up, verifies through the mailed code and signs in; answers {token, record}.
  nlohmann::json verified_account(const std::string& email,
                                  const std::string& password = "correct horse") {
    // Costs one mail and three requests (sign-up, confirmation, sign-in) of the address's limit.
    // The checks are EXPECT, so a failed step is reported and the rest still runs.
    EXPECT_EQ(sign_up(email, password).status, 200u);
    EXPECT_EQ(post("/api/collections/users/request-verification", {{"email", email}}).status, 204u);
    EXPECT_EQ(
        post("/api/collections/users/confirm-verification", {{"token", mailed_code(email)}}).status,
        204u);
    auto answer = sign_in(email, password);
    EXPECT_EQ(answer.status, 200u);
    return answer.body;
  }

  HttpAnswer sign_in(const std::string& email, const std::string& password) {
    return post("/api/collections/users/auth-with-password",
                {{"identity", email}, {"password", password}});
  }

  std::filesystem::path data_dir_;
  std::unique_ptr<Server> server_;
  // The address requests come from (any of 127.0.0.0/8), as the server's limits see it.
  std::string client_address_ = "127.0.0.1";

 private:
  void connect(boost::asio::ip::tcp::socket& socket) {
    socket.open(boost::asio::ip::tcp::v4());
    // Binding before connecting fixes the source address the server sees; port 0 leaves the port
    // to the system.
    socket.bind({boost::asio::ip::make_address(client_address_), 0});
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
  }

  static std::map<std::string, std::string> auth(const std::string& token) {
    // An empty token means no header at all, not an empty one. Others are sent unchanged, so a
    // caller wanting "Bearer " adds it.
    if (token.empty()) return {};
    return {{"Authorization", token}};
  }

  std::thread thread_;
  // Atomic because the test's thread writes it while the server's threads read the clock.
  std::atomic<std::chrono::seconds> offset_{std::chrono::seconds(0)};
  static inline int counter_ = 0;
};

}  // namespace orvane::backend::testing
