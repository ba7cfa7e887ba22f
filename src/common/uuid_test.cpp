/*
 * Checks the text form of generated UUIDs, then counts over many draws how often each of the 128
 * bits is set, to show that only the version and variant bits are fixed.
 */
#include "common/uuid.hpp"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>

namespace orvane::common {
namespace {

TEST(UuidV4, HasTheVersionAndVariantBitsInTheCanonicalForm) {
  // The fourth group starts with 8, 9, a or b because its top two bits are 10 and the next two are
  // free.
  const std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (int i = 0; i < 200; ++i) {
    const std::string id = uuid_v4();
    EXPECT_TRUE(std::regex_match(id, canonical)) << id;
  }
}

TEST(UuidV4, EveryOtherBitVaries) {
  constexpr int kDraws = 1000;
  std::set<std::string> seen;
  std::array<int, 128> ones{};
  for (int draw = 0; draw < kDraws; ++draw) {
    const std::string id = uuid_v4();
    seen.insert(id);
    int bit = 0;
    for (const char c : id) {
      if (c == '-') continue;
      const int nibble = std::stoi(std::string(1, c), nullptr, 16);
      // Bits are counted from the most significant one down, so the thirteenth digit, the version,
      // covers bits 48 to 51.
      for (int b = 3; b >= 0; --b) ones[bit++] += (nibble >> b) & 1;
    }
  }
  EXPECT_EQ(seen.size(), std::size_t{kDraws});
  // Bits 48-51 hold the version (0100) and bits 64-65 the variant (10); the other 122 are random,
  // so over a thousand draws each of them takes both values.
  for (int bit = 0; bit < 128; ++bit) {
    if (bit >= 48 && bit < 52) {
      // In 0100 only the second bit is set, so bit 49 is counted in every draw and its three
      // neighbours in none.
      EXPECT_EQ(ones[bit], bit == 49 ? kDraws : 0) << bit;
    } else if (bit == 64 || bit == 65) {
      EXPECT_EQ(ones[bit], bit == 64 ? kDraws : 0) << bit;
    } else {
      EXPECT_GT(ones[bit], 0) << bit;
      EXPECT_LT(ones[bit], kDraws) << bit;
    }
  }
}

}  // namespace
}  // namespace orvane::common
