#include "common/minisign_public_key.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/minisign_base64.hpp"
#include "common/minisign_test_support.hpp"

namespace orvane::minisign {
namespace {

std::string key_line_of(std::string_view algorithm, std::size_t key_bytes = 40) {
  return testing::base64(std::string(algorithm) + std::string(key_bytes, '\x07'));
}

TEST(MinisignPublicKey, ReadsAKeyFileMadeByMinisign) {
  const testing::TempDir dir;
  const std::string text =
      testing::read_file(testing::generate_key_pair(dir.path(), "k").public_key);

  const auto line = find_key_line(text);
  ASSERT_TRUE(line.has_value());
  const auto key = parse_public_key(*line);
  ASSERT_TRUE(key.has_value());

  // minisign names the key id in the comment line above the key, as a number: without the
  // leading zeros that key_id_hex keeps.
  constexpr std::string_view kComment = "untrusted comment: minisign public key ";
  ASSERT_TRUE(text.starts_with(kComment));
  const std::string named = text.substr(kComment.size(), text.find('\n') - kComment.size());
  EXPECT_EQ(std::stoull(named, nullptr, 16), std::stoull(key_id_hex(key->key_id), nullptr, 16));
  EXPECT_EQ(key_id_hex(key->key_id).size(), 16u);
  const auto raw = decode_base64(*line);
  EXPECT_TRUE(std::equal(key->key.begin(), key->key.end(), raw->begin() + 10));
}

TEST(MinisignPublicKey, WritesKeyIdsAsLittleEndianHex) {
  EXPECT_EQ(key_id_hex({0xd0, 0xcd, 0x85, 0x92, 0x3d, 0x57, 0xa3, 0xaf}), "AFA3573D9285CDD0");
}

TEST(MinisignFindKeyLine, TakesTheFirstLineBeginningWithRW) {
  EXPECT_EQ(find_key_line("comment\nRWfirst\nRWsecond\n"), "RWfirst");
  EXPECT_EQ(find_key_line("comment\r\nRWkey\r\n"), "RWkey");
  EXPECT_EQ(find_key_line("RW"), "RW");
  EXPECT_EQ(find_key_line("comment\nR\nrwkey\n RWkey\nRUkey"), std::nullopt);
  EXPECT_EQ(find_key_line(""), std::nullopt);
}

TEST(MinisignParsePublicKey, AcceptsEdAndEDAndRefusesTheRest) {
  const struct {
    std::string line;
    std::optional<Error> error;
  } cases[] = {
      {key_line_of("Ed"), std::nullopt},
      {key_line_of("ED"), std::nullopt},
      {key_line_of("Ee"), Error::UnsupportedAlgorithm},
      {key_line_of("Ed", 39), Error::InvalidEncoding},
      {key_line_of("Ed", 41), Error::InvalidEncoding},
      {key_line_of("Ed") + " ", Error::InvalidEncoding},
      {"RW", Error::InvalidEncoding},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto key = parse_public_key(c.line);
    EXPECT_EQ(key ? std::nullopt : std::optional(key.error()), c.error);
  }
}

}  // namespace
}  // namespace orvane::minisign
