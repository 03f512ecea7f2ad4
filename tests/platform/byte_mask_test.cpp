#include "platform/byte_mask.h"

#include <gtest/gtest.h>

#include <random>

namespace tin {
namespace {

// Both ways of taking the mask agree, each byte in its own bit: the
// multiplying one is the only one some processors run.
TEST(ByteMask, EveryPatternOfMatchesGivesItsBits) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t expected = round < 16 ? 1u << round : random() & 0xFFFF;
    Bytes16 matches{};
    for (int i = 0; i < 16; ++i) matches[i] = (expected >> i & 1) != 0 ? 0xFF : 0;
    EXPECT_EQ(matchMask(matches), expected);
    EXPECT_EQ(matchMaskByMultiplying(matches), expected);
  }
}

}  // namespace
}  // namespace tin
