/*
 * Checks what parse_history_mutation() accepts, converts and refuses, with no database involved.
 * The cases start from film_upsert(), a body that parses, so a failure comes from the one thing a
 * case changes. A refused body has to carry status 400 and name the field at fault in its error
 * data.
 */
#include "watch_history_mutation.hpp"

#include <gtest/gtest.h>

namespace orvane::backend {
namespace {

using nlohmann::json;

// A film carries no episode_state. The item id is a number here, so the key test also covers its
// conversion to text.
json film_upsert() {
  return {{"mutation_id", "m1"},
          {"operation", "upsert"},
          {"generation", 1},
          {"known_revision", 0},
          {"session_id", "s1"},
          {"client_sequence", 1},
          {"playlist_id", "p1"},
          {"type", "vod"},
          {"item_id", 42},
          {"title", "Film"},
          {"last_played_at", "2026-12-31T10:00:00.000Z"}};
}

TEST(HistoryMutation, ReadsTheFrontEndsBody) {
  auto m = parse_history_mutation(film_upsert());
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->operation, HistoryOperation::kUpsert);
  EXPECT_EQ(*m->key, (EntryKey{"p1", "vod", "42"}));
  ASSERT_TRUE(m->record.has_value());
  // Content is addressed by position, so this also pins the title as the first content column.
  EXPECT_EQ(std::get<std::string>((*m->record)[0]), "Film");
  EXPECT_TRUE(m->invalid.empty());

  auto clear = parse_history_mutation({{"mutation_id", "c"},
                                       {"operation", "clear"},
                                       {"generation", 3},
                                       {"known_revision", 0},
                                       {"session_id", "device-session"},
                                       {"client_sequence", 2.0}});
  ASSERT_TRUE(clear.has_value());
  EXPECT_FALSE(clear->key.has_value());
  // A float with a whole value is taken as an integer, while 1.5 is refused below.
  EXPECT_EQ(clear->client_sequence, 2);
}

// What the client could not have meant is a 400; each case names the field it blames.
TEST(HistoryMutation, RefusesMalformedBodies) {
  struct Case {
    json patch;
    std::string field;
  };
  // As a double, 9007199254740993.0 rounds to 9007199254740992, and even that is refused as a
  // sequence.
  for (const Case& c : std::initializer_list<Case>{
           {{{"mutation_id", ""}}, "mutation_id"},
           {{{"mutation_id", 7}}, "mutation_id"},
           {{{"mutation_id", std::string(129, 'm')}}, "mutation_id"},
           {{{"operation", "delete"}}, "operation"},
           {{{"operation", nullptr}}, "operation"},
           {{{"session_id", nullptr}}, "session_id"},
           {{{"generation", -1}}, "generation"},
           {{{"generation", 1.5}}, "generation"},
           {{{"generation", "1"}}, "generation"},
           {{{"known_revision", nullptr}}, "known_revision"},
           {{{"client_sequence", 9007199254740993.0}}, "client_sequence"},
           {{{"playlist_id", nullptr}}, "playlist_id"},
           {{{"item_id", json::array()}}, "item_id"},
           {{{"type", true}}, "type"},
           {{{"episode_state", "e1"}}, "episode_state"},
       }) {
    // Built anew for each case, so an earlier patch cannot cause the refusal.
    json body = film_upsert();
    body.update(c.patch);
    auto m = parse_history_mutation(body);
    ASSERT_FALSE(m.has_value()) << c.patch;
    EXPECT_EQ(m.error().status, 400u);
    EXPECT_TRUE(m.error().data.contains(c.field)) << c.patch;
  }
  // A key field that is absent is refused like one that is null, and so is a body that is not an
  // object.
  json without_key = film_upsert();
  without_key.erase("item_id");
  EXPECT_FALSE(parse_history_mutation(without_key).has_value());
  EXPECT_FALSE(parse_history_mutation(json::array()).has_value());
}

}  // namespace
}  // namespace orvane::backend
