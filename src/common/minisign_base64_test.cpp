#include "common/minisign_base64.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "common/minisign_test_support.hpp"

namespace orvane::minisign {
namespace {

std::string decoded_text(std::string_view text) {
  const auto bytes = decode_base64(text);
  if (!bytes) return "error " + describe(bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

TEST(MinisignBase64, DecodesCanonicalText) {
  const struct {
    std::string_view text;
    std::string_view bytes;
  } cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", std::string_view("\0\0\0", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decoded_text(c.text), c.bytes);
  }
}

TEST(MinisignBase64, ReadsBackWhatAnEncoderWrote) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t length = 0; length <= bytes.size(); length += 37) {
    const std::string prefix = bytes.substr(0, length);
    EXPECT_EQ(decoded_text(testing::base64(prefix)), prefix) << length;
  }
}

TEST(MinisignBase64, ReportsWhyATextIsRefused) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"QU JD", "InvalidByte(2, 32)"},
      {"QUJD\n", "InvalidByte(4, 10)"},
      {" QUJD", "InvalidByte(0, 32)"},
      {"QQ==QQ==", "InvalidByte(2, 61)"},
      {"=QUJ", "InvalidByte(0, 61)"},
      {"QU\xc3\xa9", "InvalidByte(2, 195)"},
      {"QU-_", "InvalidByte(2, 45)"},
      {"Q", "InvalidLength(1)"},
      {"QUJDR", "InvalidLength(5)"},
      {"QUJDR===", "InvalidLength(5)"},
      {"QR==", "InvalidLastSymbol(1, 82)"},
      {"QUJ=", "InvalidLastSymbol(2, 74)"},
      {"QR", "InvalidLastSymbol(1, 82)"},
      {"QQ", "InvalidPadding"},
      {"QQ=", "InvalidPadding"},
      {"QQ===", "InvalidPadding"},
      {"QUI", "InvalidPadding"},
      {"QUI==", "InvalidPadding"},
      {"QUJD=", "InvalidPadding"},
      {"====", "InvalidPadding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decoded_text(c.text), "error " + std::string(c.error));
  }
}

}  // namespace
}  // namespace orvane::minisign
