/*
 * Follows the mailed links over a real socket to the fixture's server, as a browser would. `page`
 * sends one request on its own connection, checks the status and the headers common to the pages,
 * and returns the body. The steps of the first test build on each other, so their order counts;
 * the second sends markup in place of a token.
 */
#include "backend_test_fixture.hpp"

namespace orvane::backend {
namespace {

using testing::BackendFixture;

class AuthPages : public BackendFixture {
 protected:
  std::string page(boost::beast::http::verb method, const std::string& target,
                   const std::string& form, unsigned expected_status) {
    // The server's own origin, as a browser names it when a page posts to its own site.
    std::string origin = "http://127.0.0.1:" + std::to_string(server_->port());
    std::string text = std::string(boost::beast::http::to_string(method)) + " " + target +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + origin +
                       "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       std::to_string(form.size()) + "\r\n\r\n" + form;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
    boost::asio::write(socket, boost::asio::buffer(text));
    boost::beast::flat_buffer buffer;
    boost::beast::http::response<boost::beast::http::string_body> res;
    boost::beast::http::read(socket, buffer, res);
    // EXPECT lets the test go on after a mismatch, and the body is printed to show which page came
    // instead.
    EXPECT_EQ(res.result_int(), expected_status) << res.body();
    EXPECT_EQ(res[boost::beast::http::field::content_type], "text/html; charset=utf-8");
    EXPECT_EQ(res["Referrer-Policy"], "no-referrer");
    return res.body();
  }
};

TEST_F(AuthPages, MailedLinksVerifyAndResetThroughTheirForms) {
  using boost::beast::http::verb;
  sign_up("pam@example.com");
  post("/api/collections/users/request-verification", {{"email", "pam@example.com"}});
  std::string code = mailed_code("pam@example.com");
  std::string verify = "/auth/confirm-verification/" + code;
  EXPECT_NE(page(verb::get, verify, "", 200).find(code), std::string::npos);
  // The 403 proves that opening the link verified nothing; it takes the POST below to change that.
  EXPECT_EQ(sign_in("pam@example.com", "correct horse").status, 403u);
  page(verb::post, verify, "", 200);
  EXPECT_EQ(sign_in("pam@example.com", "correct horse").status, 200u);

  post("/api/collections/users/request-password-reset", {{"email", "pam@example.com"}});
  std::string reset = "/auth/confirm-password-reset/" + mailed_code("pam@example.com");
  page(verb::get, reset, "", 200);
  // In form encoding `+` is a blank, so the password is "new password". The mismatch must leave
  // the token usable, as the next line needs it again.
  page(verb::post, reset, "password=new+password&passwordConfirm=other+password", 400);
  page(verb::post, reset, "password=new+password&passwordConfirm=new+password", 200);
  // The token is dead now, because the reset replaced the key it was signed with.
  page(verb::post, reset, "password=new+password&passwordConfirm=new+password", 400);
  EXPECT_EQ(sign_in("pam@example.com", "new password").status, 200u);
}

TEST_F(AuthPages, TokensAreShownAsTextOnly) {
  // The path decodes to a quote, `>` and a script tag, which would break out of the hidden field's
  // value if it went in unescaped.
  auto body = page(boost::beast::http::verb::get,
                   "/auth/confirm-verification/%22%3E%3Cscript%3Ex%3C%2Fscript%3E", "", 200);
  EXPECT_EQ(body.find("<script>"), std::string::npos);
  EXPECT_NE(body.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
}

}  // namespace
}  // namespace orvane::backend
