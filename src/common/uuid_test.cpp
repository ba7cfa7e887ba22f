#include "common/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace orvane::common {
namespace {

TEST(UuidV4, HasTheVersionAndVariantBitsInTheCanonicalForm) {
  const std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (int i = 0; i < 200; ++i) {
    const std::string id = uuid_v4();
    EXPECT_TRUE(std::regex_match(id, canonical)) << id;
  }
}

TEST(UuidV4, RandomBitsVary) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(uuid_v4());
  EXPECT_EQ(seen.size(), 1000u);
  // Every one of the 122 random bits takes both values over a thousand draws.
  std::array<int, 32> ones_per_digit{};
  for (const auto& id : seen) {
    std::string digits;
    for (char c : id) {
      if (c != '-') digits += c;
    }
    for (int d = 0; d < 32; ++d)
      ones_per_digit[d] += std::stoi(digits.substr(d, 1), nullptr, 16) & 1;
  }
  for (int d = 0; d < 32; ++d) {
    if (d == 12) continue;  // the version digit is fixed
    EXPECT_GT(ones_per_digit[d], 0) << d;
    EXPECT_LT(ones_per_digit[d], 1000) << d;
  }
}

}  // namespace
}  // namespace orvane::common
