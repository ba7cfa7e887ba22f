/*
 * Exercises parse_filter alone and then together with filter_to_sql and sort_to_sql. The first
 * tests inspect the parsed tree: decoded texts, operator precedence, and the difference between a
 * blank filter and a broken one. The last test takes a tree on to SQL and checks that filter
 * values end up in the parameter list while the statement holds just column names and
 * placeholders.
 */
#include "filter_parser.hpp"

#include <gtest/gtest.h>

#include "list_query.hpp"
#include "schema.hpp"

namespace orvane::backend {
namespace {

TEST(FilterParser, ReadsTheClientLibrarysTexts) {
  struct Case {
    std::string filter;
    std::string value;  // the text value of the first comparison's right side
  };
  std::vector<Case> cases = {
      {R"(name = "plain")", "plain"},
      {R"(name = 'single')", "single"},
      {R"(name = "quote \" and backslash \\")", "quote \" and backslash \\"},
      {R"(name = 'it\'s')", "it's"},
      {R"(name = "line\nbreak\ttab")", "line\nbreak\ttab"},
      {R"(name = "\u00e9\ud83d\ude00")", "\xC3\xA9\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_filter(c.filter);
    ASSERT_TRUE(parsed && *parsed) << c.filter;
    EXPECT_EQ((*parsed)->right.text, c.value) << c.filter;
  }
}

TEST(FilterParser, AndBindsTighterThanOr) {
  auto parsed = parse_filter("a = 1 || b = true && c != null");
  ASSERT_TRUE(parsed && *parsed);
  const FilterNode& root = **parsed;
  ASSERT_EQ(root.kind, FilterNode::Kind::kOr);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[1].kind, FilterNode::Kind::kAnd);
  EXPECT_EQ(root.children[1].children[0].right.kind, FilterOperand::Kind::kBool);
  EXPECT_EQ(root.children[1].children[1].op, CompareOp::kNe);
  EXPECT_EQ(root.children[0].right.number, 1);
}

// A blank filter is a success holding an empty optional, while broken text is the error side of
// the expected. This is why the other tests check both `parsed` and `*parsed` before they touch
// the node.
TEST(FilterParser, BlankIsNoFilterAndBrokenTextIsAnError) {
  auto blank = parse_filter("   ");
  ASSERT_TRUE(blank);
  EXPECT_FALSE(blank->has_value());
  for (const char* bad :
       {"name", "name =", "= 'x'", "name = 'x", "(name = 'x'", "name = 'x')",
        "name = 'x' name = 'y'", "name == 'x'", "name = 'x' and b = 1", "name = '\\q'",
        "name = '\\ud800'", "name = --1", "name = 1.", "name = 'x' ; drop"}) {
    EXPECT_FALSE(parse_filter(bad).has_value()) << bad;
  }
  // The parentheses balance and the comparison inside is valid, so the nesting depth of 40 is the
  // sole reason for the refusal.
  std::string deep(40, '(');
  deep += "a = 1" + std::string(40, ')');
  EXPECT_FALSE(parse_filter(deep).has_value());
}

TEST(FilterParser, SqlCarriesValuesOnlyAsParameters) {
  const Collection& playlists = *find_collection("playlists");
  std::string hostile = "x' OR '1'='1'; DROP TABLE users; --";
  auto parsed = parse_filter("name = \"" + std::string("x' OR '1'='1'; DROP TABLE users; --") +
                             "\" || url ~ 'a_b' || user = @request.auth.id");
  ASSERT_TRUE(parsed && *parsed);
  auto sql = filter_to_sql(**parsed, playlists, "owner-id");
  ASSERT_TRUE(sql);
  EXPECT_EQ(sql->sql.find("DROP"), std::string::npos);
  EXPECT_EQ(sql->sql.find('\''), sql->sql.find("'\\'"));  // only the ESCAPE clause's literal
  // The parameters follow the placeholders from left to right: the name text, the LIKE pattern,
  // the account id.
  ASSERT_EQ(sql->params.size(), 3u);
  EXPECT_EQ(std::get<std::string>(sql->params[0]), hostile);
  EXPECT_EQ(std::get<std::string>(sql->params[1]), "%a\\_b%");
  EXPECT_EQ(std::get<std::string>(sql->params[2]), "owner-id");

  auto unknown = parse_filter("password_hash = 'x'");
  EXPECT_FALSE(filter_to_sql(**unknown, playlists, "owner-id").has_value());
  // The double quotes count as part of the item, so it matches no field name.
  EXPECT_FALSE(sort_to_sql("-created,\"name\"", playlists).has_value());
  EXPECT_EQ(*sort_to_sql("-created, +name", playlists), "\"created\" DESC, \"name\" ASC");
}

}  // namespace
}  // namespace orvane::backend
