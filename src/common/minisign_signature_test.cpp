/*
 * Checks parse_signature against signature files made by the minisign program, which must be on
 * the PATH. The suite makes one key pair and signs one file in both forms, once for all tests.
 * Each test then parses that text as it is, or takes it apart with lines_of, changes a line and
 * puts it back together with joined.
 */
#include "common/minisign_signature.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/minisign_base64.hpp"
#include "common/minisign_test_support.hpp"

namespace orvane::minisign {
namespace {

using Lines = std::vector<std::string>;

// Keeps carriage returns, unlike split_lines, and gives an empty last element after a final line
// feed, so that joined(lines_of(text)) is `text` again.
Lines lines_of(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string joined(const Lines& lines, std::string_view separator = "\n") {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) text += separator;
    text += lines[i];
  }
  return text;
}

// The signature line's bytes with the algorithm replaced, encoded again.
std::string with_algorithm(const std::string& line, std::string_view algorithm) {
  // A two-letter algorithm overwrites just its own field. The length stays 74 bytes, so parsing
  // gets past the length check and reaches the algorithm check.
  auto bytes = *decode_base64(line);
  std::copy(algorithm.begin(), algorithm.end(), bytes.begin());
  return testing::base64(std::string(bytes.begin(), bytes.end()));
}

class MinisignParseSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testing::TempDir>();
    key_ = testing::generate_key_pair(dir_->path(), "k");
    const auto file = dir_->path() / "update.bin";
    testing::write_file(file, "update contents");
    prehashed_ = testing::sign(key_, file, testing::SignatureForm::Prehashed, "tc: one");
    legacy_ = testing::sign(key_, file, testing::SignatureForm::Legacy);
  }
  // Removes the folder when the suite ends; the signature texts are held in memory and need no
  // file.
  static void TearDownTestSuite() { dir_.reset(); }

  // The expected id comes from the public key file, so it is independent of the signature parser.
  static KeyId key_id() {
    const std::string text = testing::read_file(key_.public_key);
    return parse_public_key(*find_key_line(text))->key_id;
  }

  static inline std::unique_ptr<testing::TempDir> dir_;
  static inline testing::KeyPair key_;
  static inline std::string prehashed_;
  static inline std::string legacy_;
};

TEST_F(MinisignParseSignature, TellsPrehashedFromLegacySignatures) {
  const auto prehashed = parse_signature(prehashed_);
  ASSERT_TRUE(prehashed.has_value());
  EXPECT_TRUE(prehashed->prehashed);
  EXPECT_EQ(prehashed->key_id, key_id());
  EXPECT_EQ(prehashed->trusted_comment, "tc: one");
  EXPECT_EQ(testing::base64({reinterpret_cast<const char*>(prehashed->global_signature.data()),
                             prehashed->global_signature.size()}),
            lines_of(prehashed_)[3]);

  const auto legacy = parse_signature(legacy_);
  ASSERT_TRUE(legacy.has_value());
  EXPECT_FALSE(legacy->prehashed);
  EXPECT_EQ(legacy->key_id, key_id());
}

TEST_F(MinisignParseSignature, AcceptsOtherLineEnds) {
  const Lines lines = lines_of(prehashed_);
  // The four lines of the format and the empty one after the final line feed.
  ASSERT_EQ(lines.size(), 5u);
  ASSERT_EQ(lines[4], "");
  // In turn: carriage returns before the line feeds, no final line break, and two more empty lines
  // at the end.
  for (const std::string& text :
       {joined(lines, "\r\n"), joined({lines.begin(), lines.end() - 1}), prehashed_ + "\n\n"}) {
    SCOPED_TRACE(text);
    const auto signature = parse_signature(text);
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(signature->trusted_comment, "tc: one");
  }
}

TEST_F(MinisignParseSignature, RefusesMalformedText) {
  // Each change breaks one rule of an otherwise good file. For example, 63 bytes are one short of
  // a global signature, "trusted comment:x" lacks the space that belongs to the prefix, and "more"
  // replaces the empty fifth line.
  const struct {
    std::string_view what;
    std::function<void(Lines&)> change;
    Error error;
  } cases[] = {
      {"no global signature", [](Lines& l) { l.resize(3); }, Error::InvalidEncoding},
      {"comment prefix", [](Lines& l) { l[0] = "comment: x"; }, Error::InvalidEncoding},
      {"trusted prefix", [](Lines& l) { l[2] = "trusted comment:x"; }, Error::InvalidEncoding},
      {"signature not Base64", [](Lines& l) { l[1] += " "; }, Error::InvalidEncoding},
      {"signature length", [](Lines& l) { l[1] = testing::base64("ED123"); },
       Error::InvalidEncoding},
      {"global length", [](Lines& l) { l[3] = testing::base64(std::string(63, 'g')); },
       Error::InvalidEncoding},
      {"global not Base64", [](Lines& l) { l[3].pop_back(); }, Error::InvalidEncoding},
      {"text after it", [](Lines& l) { l.back() = "more"; }, Error::InvalidEncoding},
      {"algorithm", [](Lines& l) { l[1] = with_algorithm(l[1], "Eb"); },
       Error::UnsupportedAlgorithm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken apart afresh, so one case's change does not reach the next.
    Lines lines = lines_of(prehashed_);
    c.change(lines);
    const auto signature = parse_signature(joined(lines));
    ASSERT_FALSE(signature.has_value());
    EXPECT_EQ(signature.error(), c.error);
  }
}

}  // namespace
}  // namespace orvane::minisign
