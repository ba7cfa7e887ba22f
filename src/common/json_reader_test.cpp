#include "common/json_reader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/record_reader.hpp"

namespace orvane::common {
namespace {

enum class Mode { preview, fullscreen, hidden };

constexpr auto variant_schema(std::type_identity<Mode>) {
  return declare_variants<Mode>(std::pair{"preview", Mode::preview},
                                std::pair{"fullscreen", Mode::fullscreen},
                                std::pair{"hidden", Mode::hidden});
}

struct Sample {
  std::string name;
  std::optional<std::string> note;
  std::optional<std::vector<std::optional<std::string>>> tags;
  std::optional<double> position;
  std::optional<Mode> mode;
  std::vector<std::string> history = {"kept"};
};

constexpr auto record_schema(std::type_identity<Sample>) {
  return declare_record<Sample>("Sample", field("name", &Sample::name),
                                field("note", &Sample::note), field("tags", &Sample::tags),
                                field("position", &Sample::position), field("mode", &Sample::mode),
                                defaulted_field("history", &Sample::history));
}

Json parsed(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text << ": " << value.error();
  return value.value_or(Json());
}

template <class T>
std::string read_error(std::string_view text) {
  auto value = read_json<T>(parsed(text));
  EXPECT_FALSE(value.has_value()) << text;
  return value ? std::string() : value.error();
}

TEST(JsonReader, NamesEveryKindOfValueInItsMessage) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected a string"},
      {"-5", "invalid type: integer `-5`, expected a string"},
      {"1.5", "invalid type: floating point `1.5`, expected a string"},
      {"5.0", "invalid type: floating point `5.0`, expected a string"},
      {"0.001", "invalid type: floating point `0.001`, expected a string"},
      {"1e-7", "invalid type: floating point `1e-7`, expected a string"},
      {"1e20", "invalid type: floating point `1e20`, expected a string"},
      {"123456789012345678901",
       "invalid type: floating point `1.2345678901234568e20`, expected a string"},
      {"-2.5e-300", "invalid type: floating point `-2.5e-300`, expected a string"},
      {"true", "invalid type: boolean `true`, expected a string"},
      {"false", "invalid type: boolean `false`, expected a string"},
      {"null", "invalid type: null, expected a string"},
      {"[1]", "invalid type: sequence, expected a string"},
      {"{}", "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<std::string>(c.json), c.message) << c.json;
}

TEST(JsonReader, QuotesTextsWithTheirEscapes) {
  EXPECT_EQ(read_error<bool>(R"("x")"), R"(invalid type: string "x", expected a boolean)");
  EXPECT_EQ(read_error<bool>(R"("a\"b\\c\n\t\u0001é")"),
            R"(invalid type: string "a\"b\\c\n\t\u{1}é", expected a boolean)");
  EXPECT_EQ(read_error<bool>(R"("\u0085\u00ad\u200b\u0301x\ud83d\ude00")"),
            "invalid type: string \"\\u{85}\\u{ad}\\u{200b}\\u{301}x\xf0\x9f\x98\x80\", expected a "
            "boolean");
}

TEST(JsonReader, ReadsNumbersAsTheirKindsAllow) {
  EXPECT_EQ(read_json<std::uint64_t>(parsed("18446744073709551615")), 18446744073709551615u);
  EXPECT_EQ(read_error<std::uint64_t>("-1"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read_json<std::uint64_t>(Json(7)), 7u);  // a signed value built in code
  EXPECT_EQ(read_json<std::uint64_t>(Json(-7)).error(),
            "invalid value: integer `-7`, expected u64");
  EXPECT_EQ(read_error<std::uint64_t>("2.5"), "invalid type: floating point `2.5`, expected u64");
  EXPECT_EQ(read_error<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(read_json<double>(parsed("7")), 7.0);
  EXPECT_EQ(read_error<double>(R"("7")"), R"(invalid type: string "7", expected f64)");
}

TEST(JsonReader, ReadsContainersAndOptionals) {
  using Map = std::map<std::string, std::string>;
  EXPECT_EQ(read_json<Map>(parsed(R"({"a":"1","b":"2"})")), (Map{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(read_error<Map>(R"({"a":"1","b":2})"), "invalid type: integer `2`, expected a string");
  EXPECT_EQ(read_error<Map>(R"({"a":"1","a":"2"})"), "duplicate field `a`");
  EXPECT_EQ(read_error<Map>("[]"), "invalid type: sequence, expected a map");
  EXPECT_EQ(read_error<std::vector<std::string>>("{}"), "invalid type: map, expected a sequence");
  EXPECT_EQ(read_json<std::optional<std::string>>(parsed("null")), std::nullopt);
  EXPECT_EQ(read_error<std::optional<std::string>>("5"),
            "invalid type: integer `5`, expected a string");
}

TEST(JsonReader, KeepsRepeatedKeysForTheReaders) {
  const Json object = parsed(R"({"a":1,"b":{"c":2,"c":3},"a":4})");
  ASSERT_EQ(object.size(), 3u);
  EXPECT_EQ(object["a"], 1);  // the first occurrence
  EXPECT_EQ(repeated_key(object), "a");
  EXPECT_EQ(repeated_key(object["b"]), "c");
  EXPECT_EQ(repeated_key(parsed(R"({"a":1,"b":2})")), std::nullopt);
  EXPECT_EQ(object.dump(), R"({"a":1,"b":{"c":2,"c":3},"a":4})");
}

TEST(JsonReader, RefusesWhatIsNotOneJsonValue) {
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "1 2", "// x\n1", "\"\xff\""}) {
    EXPECT_FALSE(parse_json(text).has_value()) << text;
  }
  const auto error = parse_json("[1,]").error();
  EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
  EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
}

TEST(RecordReader, ReadsTheObjectForm) {
  auto sample =
      read_json<Sample>(parsed(R"({"name":"n","tags":["a",null],"position":2,"extra":[1,1]})"));
  ASSERT_TRUE(sample.has_value()) << sample.error();
  EXPECT_EQ(sample->name, "n");
  EXPECT_EQ(sample->note, std::nullopt);
  EXPECT_EQ(sample->tags, (std::vector<std::optional<std::string>>{"a", std::nullopt}));
  EXPECT_EQ(sample->position, 2.0);
  EXPECT_EQ(sample->mode, std::nullopt);
  EXPECT_EQ(sample->history, std::vector<std::string>{"kept"});
}

TEST(RecordReader, ReadsVariantsAndDefaultedFields) {
  auto sample = read_json<Sample>(parsed(R"({"name":"n","mode":"fullscreen","history":["a"]})"));
  ASSERT_TRUE(sample.has_value()) << sample.error();
  EXPECT_EQ(sample->mode, Mode::fullscreen);
  EXPECT_EQ(sample->history, std::vector<std::string>{"a"});
}

TEST(RecordReader, ReadsTheArrayFormOfExactlyItsFields) {
  auto sample = read_json<Sample>(parsed(R"(["n","note",null,1.5,"preview"])"));
  ASSERT_TRUE(sample.has_value()) << sample.error();
  EXPECT_EQ(sample->note, "note");
  EXPECT_EQ(sample->position, 1.5);
  EXPECT_EQ(sample->mode, Mode::preview);
  EXPECT_EQ(sample->history, std::vector<std::string>{"kept"});
  sample = read_json<Sample>(parsed(R"(["n",null,null,null,null,[]])"));
  ASSERT_TRUE(sample.has_value()) << sample.error();
  EXPECT_TRUE(sample->history.empty());
}

TEST(RecordReader, AnswersTheReaderMessages) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({})", "missing field `name`"},
      {R"({"note":"x"})", "missing field `name`"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"({"name":"n","name":"m"})", "duplicate field `name`"},
      {R"({"name":5,"name":"m"})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"n","extra":1,"extra":2})", ""},
      {R"({"name":"n","tags":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"n","position":"1"})", R"(invalid type: string "1", expected f64)"},
      {R"("n")", R"(invalid type: string "n", expected struct Sample)"},
      {R"(null)", "invalid type: null, expected struct Sample"},
      {R"(["n","x"])", "invalid length 2, expected struct Sample with 6 elements"},
      {R"(["n",null,null,null,null,[],null])",
       "invalid length 7, expected fewer elements in array"},
      {R"([5,null,null,null,null,[],null])", "invalid type: integer `5`, expected a string"},
      {R"({"name":"n","history":null})", "invalid type: null, expected a sequence"},
      {R"({"name":"n","mode":"tiny"})",
       "unknown variant `tiny`, expected one of `preview`, `fullscreen`, `hidden`"},
      {R"({"name":"n","mode":1})", "invalid type: integer `1`, expected string or map"},
  };
  for (const auto& c : cases) {
    auto sample = read_json<Sample>(parsed(c.json));
    EXPECT_EQ(sample ? std::string() : sample.error(), c.message) << c.json;
  }
}

}  // namespace
}  // namespace orvane::common
