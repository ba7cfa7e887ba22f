/*
 * Drives the record routes through HTTP requests with two accounts, Ann and Ben, and checks both
 * the status and what a later read returns. SetUp creates the accounts and keeps their tokens and
 * ids; the playlist() helper creates records through the API, while insert_device() writes to the
 * database directly. Most isolation checks have one account act on the other's record and expect
 * the same answer as for a record that does not exist. Expected totals count on a test starting
 * without playlists of its own.
 */
#include "backend_test_fixture.hpp"

namespace orvane::backend {
namespace {

using testing::BackendFixture;

const std::string kPlaylists = "/api/collections/playlists/records";
const std::string kFavorites = "/api/collections/favorites/records";

// Percent-encodes everything but letters, digits and "-", "_", ".", so that "&", "=" and quotes
// inside a filter do not split the query string. For example, "id = 'x'" becomes
// "id%20%3D%20%27x%27".
std::string filter_query(const std::string& filter) {
  std::string out;
  // The unsigned type matters: a negative char is not a valid argument to isalnum and would print
  // as more than two hex digits.
  for (unsigned char c : filter) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Tokens are sent as the whole Authorization value, without a scheme word in front.
class RecordRoutes : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    auto a = verified_account("ann@example.com");
    auto b = verified_account("ben@example.com");
    ann_ = a["token"];
    ann_id_ = a["record"]["id"];
    ben_ = b["token"];
    ben_id_ = b["record"]["id"];
  }

  // Returns the created record. A failed creation is reported but does not stop the test, because
  // ASSERT macros cannot be used in a function that returns a value.
  nlohmann::json playlist(const std::string& token, const std::string& user,
                          const std::string& name) {
    auto answer = post(kPlaylists,
                       {{"user", user},
                        {"name", name},
                        {"url", "http://tv.test/list.m3u"},
                        {"type", "m3u"},
                        {"enabled", true}},
                       token);
    EXPECT_EQ(answer.status, 200u) << answer.body;
    return answer.body;
  }

  // A device record as the registration route will write it.
  std::string insert_device(const std::string& user) {
    // Clients cannot create devices through the API (a POST is a 403), so the row goes straight
    // into the table. The columns left out, such as revoked_at, stay unset and read back as null.
    auto id = random_record_id();
    auto rows = server_->backend().db->query(
        "INSERT INTO devices (id, \"user\", device_id, device_name, device_platform, created, "
        "updated) VALUES (?, ?, 'dev-1', 'Linux - dev-1', 'Linux', '2026-01-01T00:00:00.000Z', "
        "'2026-01-01T00:00:00.000Z')",
        {id, user});
    EXPECT_TRUE(rows.has_value()) << rows.error();
    return id;
  }

  std::string ann_, ann_id_, ben_, ben_id_;
};

TEST_F(RecordRoutes, CreateViewUpdateDeleteOwnPlaylist) {
  auto created = playlist(ann_, ann_id_, "News");
  std::string id = created["id"];
  EXPECT_EQ(created["collectionName"], "playlists");
  EXPECT_EQ(created["enabled"], true);
  // A field that was not sent is still part of the answer, as null.
  EXPECT_TRUE(created["username"].is_null());
  // Both values change on the way in: the name loses its outer blanks, and the text "2" is parsed
  // into the number 2.
  auto updated = patch(kPlaylists + "/" + id, {{"name", " Sport "}, {"max_streams", "2"}}, ann_);
  ASSERT_EQ(updated.status, 200u) << updated.body;
  EXPECT_EQ(updated.body["name"], "Sport");
  EXPECT_EQ(updated.body["max_streams"], 2);
  EXPECT_EQ(get(kPlaylists + "/" + id, ann_).body["name"], "Sport");
  EXPECT_EQ(del(kPlaylists + "/" + id, ann_).status, 204u);
  EXPECT_EQ(get(kPlaylists + "/" + id, ann_).status, 404u);
}

TEST_F(RecordRoutes, AnotherAccountsRecordsAreInvisibleAndUnchangeable) {
  std::string id = playlist(ann_, ann_id_, "Ann's")["id"];
  EXPECT_EQ(get(kPlaylists, ben_).body["items"], nlohmann::json::array());
  EXPECT_EQ(
      get(kPlaylists + "?filter=" + filter_query("id = '" + id + "'"), ben_).body["totalItems"], 0);
  // The owner is part of the WHERE clause, so Ben gets a 404 and not a 403, which would confirm
  // that the record exists.
  EXPECT_EQ(get(kPlaylists + "/" + id, ben_).status, 404u);
  EXPECT_EQ(patch(kPlaylists + "/" + id, {{"name", "mine"}}, ben_).status, 404u);
  EXPECT_EQ(del(kPlaylists + "/" + id, ben_).status, 404u);
  // Creating in Ann's name, moving a record to her, or pointing at her playlist.
  EXPECT_EQ(post(kPlaylists,
                 {{"user", ann_id_}, {"name", "x"}, {"url", "http://a"}, {"type", "m3u"}}, ben_)
                .status,
            403u);
  std::string bens = playlist(ben_, ben_id_, "Ben's")["id"];
  // The record is Ben's own, so the lookup passes and the refusal comes from validating the new
  // owner, hence 403 where the patch above gave 404.
  EXPECT_EQ(patch(kPlaylists + "/" + bens, {{"user", ann_id_}}, ben_).status, 403u);
  auto favorite =
      post(kFavorites, {{"user", ben_id_}, {"playlist", id}, {"stream_id", "17"}, {"type", "live"}},
           ben_);
  // A foreign playlist is a mistake in one field, so the answer is a 400 naming that field, with
  // the code a nonexistent id would get.
  EXPECT_EQ(favorite.status, 400u);
  EXPECT_EQ(favorite.body["data"]["playlist"]["code"], "validation_missing_rel_records");
  // A last read as Ann shows that Ben's patch changed nothing.
  EXPECT_EQ(get(kPlaylists + "/" + id, ann_).body["name"], "Ann's");
}

TEST_F(RecordRoutes, RecordsNeedAValidToken) {
  EXPECT_EQ(get(kPlaylists).status, 401u);
  // The body lacks required fields too, yet the answer is 401: the account is checked before the
  // body is read.
  EXPECT_EQ(post(kPlaylists, {{"name", "x"}}).status, 401u);
  EXPECT_EQ(get("/api/collections/nothing/records", ann_).status, 404u);
}

TEST_F(RecordRoutes, FiltersSortsAndPages) {
  // Created out of alphabetical order, so a sort that did nothing would be noticed.
  for (const char* name : {"b", "a", "c"}) playlist(ann_, ann_id_, name);
  auto sorted = get(kPlaylists + "?sort=-name&perPage=2&page=1", ann_);
  ASSERT_EQ(sorted.status, 200u);
  EXPECT_EQ(sorted.body["items"][0]["name"], "c");
  EXPECT_EQ(sorted.body["totalItems"], 3);
  // Three records at two per page make (3 + 2 - 1) / 2 = 2 pages.
  EXPECT_EQ(sorted.body["totalPages"], 2);
  auto second = get(kPlaylists + "?sort=-name&perPage=2&page=2&skipTotal=1", ann_);
  // Page 2 starts at offset 2, which leaves one of the three records. With skipTotal no count is
  // run, and -1 stands for the unknown total.
  EXPECT_EQ(second.body["items"].size(), 1u);
  EXPECT_EQ(second.body["totalItems"], -1);
  struct Case {
    std::string filter;
    std::size_t matches;
  };
  // Each filter runs against the playlists b, a and c. The cases show that "~" ignores case ('A'
  // finds a), that fields never sent match both null and an empty text, and that @request.auth.id
  // stands for the caller's id.
  std::vector<Case> cases = {
      {"name = 'a'", 1},
      {"name != \"a\" && enabled = true", 2},
      {"(name = 'a' || name = 'b') && type = 'm3u'", 2},
      {"name ~ 'A'", 1},
      {"name !~ 'a'", 2},
      {"username = null && epg_url = ''", 3},
      {"user = @request.auth.id", 3},
      {"created > '2000-01-01' && name >= 'b'", 2},
  };
  for (const auto& c : cases) {
    auto answer = get(kPlaylists + "?filter=" + filter_query(c.filter), ann_);
    ASSERT_EQ(answer.status, 200u) << c.filter << answer.body;
    EXPECT_EQ(answer.body["items"].size(), c.matches) << c.filter;
  }
  auto fields = get(kPlaylists + "?fields=id,name&perPage=1", ann_);
  // The selection also drops the collection name and id, leaving exactly the two requested keys.
  EXPECT_EQ(fields.body["items"][0].size(), 2u);
}

TEST_F(RecordRoutes, InjectionInFiltersIsRefusedOrInert) {
  playlist(ann_, ann_id_, "a");
  // Ben's record is there to be found: a filter that got past the owner rule would return it.
  playlist(ben_, ben_id_, "b");
  // These break the grammar, carry SQL comments or further statements, leave quotes or brackets
  // open, or name something playlists cannot be filtered by. They must fail as a whole, with no
  // valid front part being run.
  std::vector<std::string> refused = {
      "name = 'a' OR 1=1",   "name = 'a' -- comment", "name = 'a'; DROP TABLE playlists",
      "password_hash = 'x'", "name = 'a' /* x */",    "name = 'a' // x",
      "users.email = 'x'",   "name = 'unterminated",  "name =",
      "(name = 'a'",         "settings = null",       "name = 'a' ) OR ( 1 = 1",
  };
  for (const auto& f : refused) {
    auto answer = get(kPlaylists + "?filter=" + filter_query(f), ann_);
    EXPECT_EQ(answer.status, 400u) << f;
    EXPECT_EQ(answer.body["message"], "Invalid filter parameter.") << f;
  }
  // Quotes and SQL inside a value are only ever text to compare with.
  std::vector<std::string> inert = {"\"user\" = 'x'", "name = \"a' OR '1'='1\"",
                                    "name = 'a\\' OR \\'1\\'=\\'1'",
                                    "name = \"x\\\"); DROP TABLE "
                                    "playlists; --\"",
                                    "name ~ '%' && user = '" + ben_id_ + "'"};
  // Zero items is the telling result: had any quoted text taken effect as SQL, the always-true
  // condition would have brought back a record. The last filter is valid and asks for Ben's
  // records, but the owner rule is joined to it with AND, so nothing can match.
  for (const auto& f : inert) {
    auto answer = get(kPlaylists + "?filter=" + filter_query(f), ann_);
    ASSERT_EQ(answer.status, 200u) << f;
    EXPECT_EQ(answer.body["items"].size(), 0u) << f;
  }
  EXPECT_EQ(get(kPlaylists + "?sort=" + filter_query("name; DROP TABLE playlists"), ann_).status,
            400u);
  EXPECT_EQ(get(kPlaylists + "?sort=password", ann_).status, 200u);
  // The table and Ann's record are still there after all the attempts above.
  EXPECT_EQ(get(kPlaylists, ann_).body["items"].size(), 1u);
}

// RecordStore::remove runs one DELETE on the playlist's own table, so the dependent rows have to
// go within the database.
TEST_F(RecordRoutes, DeletingAPlaylistDeletesItsFavouritesAndPreferences) {
  std::string id = playlist(ann_, ann_id_, "a")["id"];
  ASSERT_EQ(post(kFavorites,
                 {{"user", ann_id_},
                  {"playlist", id},
                  {"stream_id", 17},
                  {"type", "live"},
                  {"name", "One"},
                  {"thumbnail", ""}},
                 ann_)
                .status,
            200u);
  auto pref = post("/api/collections/category_prefs/records",
                   {{"user", ann_id_},
                    {"playlist", id},
                    {"type", "vod"},
                    {"category_id", "5"},
                    {"hidden", true},
                    {"sort_order", 3}},
                   ann_);
  ASSERT_EQ(pref.status, 200u) << pref.body;
  EXPECT_EQ(pref.body["sort_order"], 3);
  auto display = post(
      "/api/collections/display_prefs/records",
      {{"user", ann_id_}, {"playlist", id}, {"settings", {{"plexTranscodeFallback", true}}}}, ann_);
  ASSERT_EQ(display.status, 200u);
  EXPECT_EQ(display.body["settings"]["plexTranscodeFallback"], true);
  // A playlist takes one display_prefs record per account, so the second one is refused even
  // though its settings differ.
  auto again =
      post("/api/collections/display_prefs/records",
           {{"user", ann_id_}, {"playlist", id}, {"settings", nlohmann::json::object()}}, ann_);
  EXPECT_EQ(again.status, 400u);
  // The id was sent as the number 17 and is stored and returned as text.
  EXPECT_EQ(get(kFavorites, ann_).body["items"][0]["stream_id"], "17");

  ASSERT_EQ(del(kPlaylists + "/" + id, ann_).status, 204u);
  for (const char* c : {"favorites", "category_prefs", "display_prefs"}) {
    EXPECT_EQ(get(std::string("/api/collections/") + c + "/records", ann_).body["totalItems"], 0)
        << c;
  }
}

TEST_F(RecordRoutes, DevicesCanOnlyBeRenamedAndDeleted) {
  std::string devices = "/api/collections/devices/records";
  // The refusal comes before validation, so the contents of this body play no part.
  EXPECT_EQ(
      post(devices, {{"user", ann_id_}, {"device_id", "x"}, {"device_name", "x"}}, ann_).status,
      403u);
  std::string id = insert_device(ann_id_);
  auto renamed = patch(devices + "/" + id, {{"device_name", "  Living room  "}}, ann_);
  ASSERT_EQ(renamed.status, 200u) << renamed.body;
  EXPECT_EQ(renamed.body["device_name"], "Living room");
  EXPECT_TRUE(renamed.body["revoked_at"].is_null());
  // Trimming comes before the checks, so blanks alone count as empty. The next line sends 101
  // characters, which is over the limit.
  EXPECT_EQ(patch(devices + "/" + id, {{"device_name", "   "}}, ann_).status, 400u);
  EXPECT_EQ(patch(devices + "/" + id, {{"device_name", std::string(101, 'x')}}, ann_).status, 400u);
  // A field outside the updatable ones gives an error instead of being dropped silently.
  EXPECT_EQ(patch(devices + "/" + id, {{"revoked_at", "2026-01-01T00:00:00.000Z"}}, ann_).status,
            400u);
  EXPECT_EQ(patch(devices + "/" + id, {{"device_name", "Ben's now"}}, ben_).status, 404u);
  auto listed = get(
      devices + "?filter=" + filter_query("device_id = 'dev-1'") + "&sort=-last_seen_at,-created",
      ann_);
  EXPECT_EQ(listed.body["items"].size(), 1u);
  EXPECT_EQ(del(devices + "/" + id, ben_).status, 404u);
  EXPECT_EQ(del(devices + "/" + id, ann_).status, 204u);
}

TEST_F(RecordRoutes, MalformedBodiesAndOversizedRequestsGetClearAnswers) {
  auto answer =
      call(boost::beast::http::verb::post, kPlaylists, "{not json", {{"Authorization", ann_}});
  EXPECT_EQ(answer.status, 400u);
  EXPECT_EQ(answer.body["message"], "Failed to load the submitted data due to invalid formatting.");
  // Well-formed JSON is not enough; a record body must be an object.
  EXPECT_EQ(
      call(boost::beast::http::verb::post, kPlaylists, "[1,2]", {{"Authorization", ann_}}).status,
      400u);
  // Only the header announces 2 MiB and no body follows, so the 413 has to come from the declared
  // length without waiting for data.
  auto huge =
      call_raw("POST " + kPlaylists + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + ann_ +
               "\r\nContent-Length: 2097152\r\n\r\n");
  EXPECT_EQ(huge.status, 413u);
}

TEST_F(RecordRoutes, CorsAdmitsTheProgramsOriginsOnly) {
  for (const char* origin : {"orvane://localhost", "http://localhost:1420"}) {
    // Browsers send a preflight without the token, so it must be answered before any account
    // check.
    auto preflight = call(boost::beast::http::verb::options, kPlaylists, "",
                          {{"Origin", origin}, {"Access-Control-Request-Method", "PATCH"}});
    EXPECT_EQ(preflight.status, 204u);
    EXPECT_EQ(preflight.headers["Access-Control-Allow-Origin"], origin);
    EXPECT_NE(preflight.headers["Access-Control-Allow-Headers"].find("Authorization"),
              std::string::npos);
    auto answer = call(boost::beast::http::verb::get, kPlaylists, "",
                       {{"Origin", origin}, {"Authorization", ann_}});
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.headers["Access-Control-Allow-Origin"], origin);
  }
  auto foreign = call(boost::beast::http::verb::get, kPlaylists, "",
                      {{"Origin", "https://evil.example"}, {"Authorization", ann_}});
  // A valid token does not help a foreign origin: the request itself is refused, and no allow
  // header is sent.
  EXPECT_EQ(foreign.status, 403u);
  EXPECT_EQ(foreign.headers.count("Access-Control-Allow-Origin"), 0u);
  EXPECT_EQ(
      call(boost::beast::http::verb::options, kPlaylists, "", {{"Origin", "https://evil.example"}})
          .status,
      403u);
}

}  // namespace
}  // namespace orvane::backend
