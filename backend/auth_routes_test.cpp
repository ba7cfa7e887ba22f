/*
 * Drives the account routes over HTTP against a running server and checks status codes, bodies and
 * what one request does to the next. State carries over between calls through the data folder and
 * the movable clock, so order matters: an account is signed up, verified with its mailed code and
 * signed in before it has a token to test. Reads of the playlists collection serve as the probe
 * for a token, 200 when it is accepted and 401 when it is refused. One fixture keeps the default
 * limits, the other lowers some of them so that a few requests reach them.
 */
#include <sys/stat.h>

#include "accounts.hpp"
#include "backend_test_fixture.hpp"
#include "server.hpp"
#include "server_secret.hpp"
#include "token.hpp"

namespace orvane::backend {
namespace {

using testing::BackendFixture;

// Runs with the default limits. Requests come from one address unless a test changes
// client_address_, so sign-ins, sign-ups and confirmations together have to stay within 30 per 60
// seconds, and mails to one account within 3 per 600 seconds.
class AuthRoutes : public BackendFixture {};

TEST_F(AuthRoutes, SignUpAnswersTheAccountWithoutSecrets) {
  auto answer = sign_up("ann@example.com");
  ASSERT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body["email"], "ann@example.com");
  EXPECT_EQ(answer.body["collectionName"], "users");
  EXPECT_EQ(answer.body["verified"], false);
  EXPECT_FALSE(answer.body.contains("password"));
  EXPECT_FALSE(answer.body.contains("passwordHash"));
  EXPECT_FALSE(answer.body.contains("tokenKey"));
  // The 'T' and the closing 'Z' tell the iso_time form from a date with a space or a numeric
  // offset.
  EXPECT_NE(answer.body["created"].get<std::string>().find('T'), std::string::npos);
  EXPECT_EQ(answer.body["created"].get<std::string>().back(), 'Z');
}

TEST_F(AuthRoutes, SignUpRefusesBadFieldsWithFieldMessages) {
  struct Case {
    nlohmann::json body;
    std::string field;
  };
  // Each row breaks a single rule, so the named field is the one at fault: seven characters fail
  // as a password where the eight of the other rows raise no complaint here.
  std::vector<Case> cases = {
      {{{"email", "not-an-address"}, {"password", "12345678"}, {"passwordConfirm", "12345678"}},
       "email"},
      {{{"email", "a@b.co"}, {"password", "1234567"}, {"passwordConfirm", "1234567"}}, "password"},
      {{{"email", "a@b.co"}, {"password", "12345678"}, {"passwordConfirm", "12345679"}},
       "passwordConfirm"},
  };
  for (const auto& c : cases) {
    auto answer = post("/api/collections/users/records", c.body);
    EXPECT_EQ(answer.status, 400u) << c.body;
    EXPECT_TRUE(answer.body["data"].contains(c.field)) << answer.body;
    EXPECT_TRUE(answer.body["data"][c.field]["message"].is_string());
  }
  ASSERT_EQ(sign_up("dup@example.com").status, 200u);
  // The same address in capitals must collide with the first one: uniqueness ignores case.
  auto again = sign_up("DUP@example.com");
  EXPECT_EQ(again.status, 400u);
  EXPECT_EQ(again.body["data"]["email"]["code"], "validation_not_unique");
}

TEST_F(AuthRoutes, UnknownUserAndWrongPasswordAnswerTheSame) {
  verified_account("bob@example.com");
  auto wrong = sign_in("bob@example.com", "wrong password");
  auto unknown = sign_in("nobody@example.com", "wrong password");
  EXPECT_EQ(wrong.status, 400u);
  EXPECT_EQ(wrong.status, unknown.status);
  // Whole bodies are compared, not just the message, because any difference would tell a caller
  // which addresses have accounts.
  EXPECT_EQ(wrong.body, unknown.body);
  EXPECT_EQ(wrong.body["message"], "Failed to authenticate.");
}

TEST_F(AuthRoutes, SignInNeedsAVerifiedAddress) {
  sign_up("cy@example.com");
  // The password is right here, so the 403 comes from the unverified address; a wrong password
  // would answer 400.
  EXPECT_EQ(sign_in("cy@example.com", "correct horse").status, 403u);
  post("/api/collections/users/request-verification", {{"email", "cy@example.com"}});
  auto code = mailed_code("cy@example.com");
  ASSERT_FALSE(code.empty());
  // The altered code must fail without using up the real one, which is confirmed right after.
  EXPECT_EQ(post("/api/collections/users/confirm-verification", {{"token", code + "x"}}).status,
            400u);
  EXPECT_EQ(post("/api/collections/users/confirm-verification", {{"token", code}}).status, 204u);
  auto answer = sign_in("cy@example.com", "correct horse");
  ASSERT_EQ(answer.status, 200u);
  EXPECT_TRUE(answer.body["token"].is_string());
  EXPECT_EQ(answer.body["record"]["verified"], true);
}

TEST_F(AuthRoutes, RequestRoutesAnswer204WhateverTheAddress) {
  // Signing up sends no mail by itself. The count of two at the end depends on that, since it
  // leaves room for just the two requested mails.
  sign_up("dee@example.com");
  for (const char* route : {"request-verification", "request-password-reset"}) {
    std::string path = std::string("/api/collections/users/") + route;
    EXPECT_EQ(post(path, {{"email", "dee@example.com"}}).status, 204u);
    EXPECT_EQ(post(path, {{"email", "unknown@example.com"}}).status, 204u);
  }
  // One verification and one reset mail for the real account, none for the unknown one.
  EXPECT_EQ(mail_count(), 2u);
}

TEST_F(AuthRoutes, RefreshAnswersANewTokenAndTheRecord) {
  auto auth = verified_account("eve@example.com");
  // This call uses the "Bearer " form of the header, while other tests send the bare token, so
  // both forms stay covered.
  auto answer = post("/api/collections/users/auth-refresh", nlohmann::json::object(),
                     "Bearer " + auth["token"].get<std::string>());
  ASSERT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body["record"]["id"], auth["record"]["id"]);
  EXPECT_TRUE(answer.body["token"].is_string());
  // With no token given the fixture sends no Authorization header at all, which must answer 401.
  EXPECT_EQ(post("/api/collections/users/auth-refresh", nlohmann::json::object()).status, 401u);
}

TEST_F(AuthRoutes, PasswordResetEndsEarlierTokensAndIsSingleUse) {
  auto auth = verified_account("fay@example.com");
  std::string old_token = auth["token"];
  // Shows that the token works before the reset, so that the 401 further down can be put down to
  // the reset.
  ASSERT_EQ(get("/api/collections/playlists/records", old_token).status, 200u);

  post("/api/collections/users/request-password-reset", {{"email", "fay@example.com"}});
  // The account has a verification mail in the spool as well; mailed_code answers the code of the
  // last mail, which has to be the reset.
  std::string code = mailed_code("fay@example.com");
  nlohmann::json reset = {
      {"token", code}, {"password", "new password"}, {"passwordConfirm", "new password"}};
  ASSERT_EQ(post("/api/collections/users/confirm-password-reset", reset).status, 204u);
  // The identical request fails the second time because the first one spent the code.
  EXPECT_EQ(post("/api/collections/users/confirm-password-reset", reset).status, 400u);

  EXPECT_EQ(get("/api/collections/playlists/records", old_token).status, 401u);
  EXPECT_EQ(post("/api/collections/users/auth-refresh", nlohmann::json::object(), old_token).status,
            401u);
  // The old password now fails like any wrong one, with 400. The new one answers 200 rather than
  // 403, so the address stays verified through a reset.
  EXPECT_EQ(sign_in("fay@example.com", "correct horse").status, 400u);
  EXPECT_EQ(sign_in("fay@example.com", "new password").status, 200u);
}

// Tokens signed as this server signs them: only one naming a live session of its own account
// gets in, so a token from before sessions, or one carrying another's session, does not.
TEST_F(AuthRoutes, ATokenGetsInOnlyWithALiveSessionOfItsOwnAccount) {
  auto ann = verified_account("ann-sid@example.com");
  auto ben = verified_account("ben-sid@example.com");
  // Reads the session id out of a token of the form header.claims.signature by decoding the part
  // between the first and the last dot. For "aaa.bbb.ccc" the dots are at 3 and 7, so substr(4, 3)
  // gives "bbb".
  auto session_of = [](const nlohmann::json& auth) {
    std::string token = auth["token"];
    auto dot = token.find('.');
    return nlohmann::json::parse(
        *from_base64url(token.substr(dot + 1, token.rfind('.') - dot - 1)))["sid"];
  };
  // Takes the secret from the running server's own data folder. With a different one each token
  // below would fail on its signature, and the session check would not be reached.
  auto secret = load_or_create_secret(data_dir_);
  ASSERT_TRUE(secret) << secret.error();
  auto db = Database::open(database_path(data_dir_));
  ASSERT_TRUE(db) << db.error();
  auto account = find_account_by_email(**db, "ann-sid@example.com");
  ASSERT_TRUE(account);
  TokenSigner signer(*secret);
  // Signs with the account's real token_key and an expiry in the year 2100, so the session id is
  // the one thing that varies. A null sid leaves the claim out altogether instead of writing a
  // JSON null.
  auto token_with = [&](const nlohmann::json& sid) {
    nlohmann::json claims = {{"id", account->id}, {"exp", 4102444800}};
    if (!sid.is_null()) claims["sid"] = sid;
    return signer.sign(TokenPurpose::kAuth, account->token_key, claims);
  };
  struct Case {
    const char* what;
    nlohmann::json sid;
    unsigned status;
  };
  // The first row is the control: its 200 proves that the tokens are signed correctly, so the 401
  // of the other rows is due to the session. Ben's session is live, but it belongs to another
  // account than the id claim names.
  const Case cases[] = {
      {"its own session", session_of(ann), 200},
      {"no session", nullptr, 401},
      {"another account's session", session_of(ben), 401},
      {"an unknown session", "no-such-session", 401},
      {"a session id that is no text", 7, 401},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get("/api/collections/playlists/records", token_with(c.sid)).status, c.status)
        << c.what;
  }
}

TEST_F(AuthRoutes, ExpiredAndForgedTokensAreRefused) {
  auto auth = verified_account("gus@example.com");
  std::string token = auth["token"];
  // A token signed with another secret, and one whose claims were changed after signing.
  TokenSigner other("another secret");
  // The claims name a real account and a far expiry, which leaves the signature as the reason to
  // refuse.
  std::string forged =
      other.sign(TokenPurpose::kAuth, "key", {{"id", auth["record"]["id"]}, {"exp", 4102444800}});
  auto dot = token.find('.');
  std::string claims = *from_base64url(token.substr(dot + 1, token.rfind('.') - dot - 1));
  // Puts a 9 in front of the expiry's digits, so 1798678800 would become 91798678800, a much later
  // time. The old signature is kept and no longer matches the claims.
  claims.replace(claims.find("\"exp\":"), 6, "\"exp\":9");
  std::string tampered =
      token.substr(0, dot + 1) + base64url(claims) + token.substr(token.rfind('.'));
  // Keeps the genuine claims but declares the algorithm "none" and ends in an empty signature. The
  // header must not be able to switch the signature check off.
  std::string unsigned_token = base64url(R"({"alg":"none","typ":"JWT"})") + "." +
                               token.substr(dot + 1, token.rfind('.') - dot - 1) + ".";
  for (const std::string& bad : {forged, tampered, unsigned_token, std::string("garbage")}) {
    EXPECT_EQ(get("/api/collections/playlists/records", bad).status, 401u) << bad;
  }
  // Eight days are 192 hours, past the default auth_token_lifetime of seven days (168 hours), so
  // the untouched token has expired.
  advance_clock(std::chrono::hours(24 * 8));
  EXPECT_EQ(get("/api/collections/playlists/records", token).status, 401u);
}

TEST_F(AuthRoutes, AuthMethodsOfferPasswordOnly) {
  auto answer = get("/api/collections/users/auth-methods?fields=mfa,otp,password,oauth2");
  ASSERT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body["password"]["enabled"], true);
  // The list is empty because the configuration names no providers and the fresh data folder holds
  // no settings file that could add some.
  EXPECT_EQ(answer.body["oauth2"]["providers"], nlohmann::json::array());
}

TEST_F(AuthRoutes, DataIsPrivateAndTheSecretKeptAcrossRestarts) {
  auto auth = verified_account("hal@example.com");
  // Masking with 0777 drops the file type bits that st_mode also carries and leaves the
  // permissions. The lambda returns a value, so it has to use EXPECT: ASSERT works in void
  // functions only.
  auto mode = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(::stat((data_dir_ / name).c_str(), &st), 0) << name;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode("token-secret"), 0600u);
  EXPECT_EQ(mode("orvane-backend.sqlite"), 0600u);
  // The name "." resolves to the data folder itself.
  EXPECT_EQ(mode("."), 0700u);
  // A restart keeps the data folder. The old token gets in afterwards only if the secret, the
  // account and its session were all read back from disk; a newly made secret would void the
  // signature.
  stop();
  start();
  EXPECT_EQ(get("/api/collections/playlists/records", auth["token"]).status, 200u);
}

// Lowers the limits to numbers a test can reach: three free failures and then waits of 60, 120 and
// 240 seconds, 12 requests a minute from one address, and two mails per account in ten minutes.
// Tests here have to keep clear of the limits they don't mean to hit.
class RateLimitedAuthRoutes : public BackendFixture {
  void configure(BackendConfig& config) override {
    config.limits.sign_in_per_address = {12, std::chrono::seconds(60)};
    config.limits.sign_in_failures = {.free_failures = 3,
                                      .first_delay = std::chrono::seconds(60),
                                      .max_delay = std::chrono::seconds(240),
                                      .forget_after = std::chrono::seconds(3600)};
    config.limits.mail_per_account = {2, std::chrono::seconds(600)};
  }
};

TEST_F(RateLimitedAuthRoutes, GuessingFromOneAddressNeverLocksTheOwnerOut) {
  verified_account("owner@example.com", "correct horse");
  client_address_ = "127.0.0.2";
  // These use up the free failures; the third one starts the first wait of 60 seconds.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sign_in("owner@example.com", "guess guess").status, 400u);
  // Shut out there, the right password included, while the owner's own address gets in.
  EXPECT_EQ(sign_in("owner@example.com", "correct horse").status, 429u);
  client_address_ = "127.0.0.1";
  EXPECT_EQ(sign_in("owner@example.com", "correct horse").status, 200u);

  // Each failure past the free ones waits twice as long as the one before, up to the cap.
  client_address_ = "127.0.0.2";
  // The server's clock runs on while a password is hashed: the checks keep well inside each wait.
  for (int wait : {60, 120, 240, 240}) {
    // For a wait of 60 the clock moves 40 seconds and the attempt is refused, then 20 more and it
    // reaches the password check, answering 400. The refused attempt must not lengthen the wait,
    // or the second check would fail. The repeated 240 shows the cap, as doubling again would give
    // 480.
    advance_clock(std::chrono::seconds(wait - 20));
    EXPECT_EQ(sign_in("owner@example.com", "guess guess").status, 429u) << wait;
    advance_clock(std::chrono::seconds(20));
    EXPECT_EQ(sign_in("owner@example.com", "guess guess").status, 400u) << wait;
    client_address_ = "127.0.0.1";
    EXPECT_EQ(sign_in("owner@example.com", "correct horse").status, 200u) << wait;
    client_address_ = "127.0.0.2";
  }

  // The owner's own mistakes count apart, and the right password starts them afresh.
  client_address_ = "127.0.0.1";
  // Two rounds make four mistakes, more than the three free ones. If the right password did not
  // clear the count, the first typo of round two would be the third failure and the second typo
  // would answer 429.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 2; ++i) EXPECT_EQ(sign_in("owner@example.com", "typo typo").status, 400u);
    EXPECT_EQ(sign_in("owner@example.com", "correct horse").status, 200u);
  }
}

TEST_F(RateLimitedAuthRoutes, AFloodFromOneAddressIsRefusedWhateverTheAccount) {
  client_address_ = "127.0.0.3";
  // Each attempt names another account, so none gets past its first failure and the failure
  // throttle stays out of play. The thirteenth request meets the address limit of 12, although its
  // account was never tried before.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(sign_in("someone" + std::to_string(i) + "@example.com", "nope nope").status, 400u);
  }
  EXPECT_EQ(sign_in("someone-else@example.com", "nope nope").status, 429u);
  // The same account from a new address is checked normally, so the refusal belonged to the
  // address.
  client_address_ = "127.0.0.4";
  EXPECT_EQ(sign_in("someone-else@example.com", "nope nope").status, 400u);
}

TEST_F(RateLimitedAuthRoutes, SignInsAndMailsAreLimited) {
  // No account exists for this address: failures and mail requests are counted for unknown
  // addresses as well, so a 429 does not reveal whether an account is there.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sign_in("ivy@example.com", "nope nope").status, 400u);
  EXPECT_EQ(sign_in("ivy@example.com", "nope nope").status, 429u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(post("/api/collections/users/request-password-reset", {{"email", "ivy@example.com"}})
                  .status,
              204u);
  }
  // The third mail request within 600 seconds exceeds the two allowed per account. The limit per
  // client address is still the default 20 and plays no part.
  EXPECT_EQ(
      post("/api/collections/users/request-password-reset", {{"email", "ivy@example.com"}}).status,
      429u);
  // One second more than the first wait of 60, so the password is checked again and fails with
  // 400.
  advance_clock(std::chrono::seconds(61));
  EXPECT_EQ(sign_in("ivy@example.com", "nope nope").status, 400u);
}

}  // namespace
}  // namespace orvane::backend
