#include "formats/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tin {
namespace {

// Both ways of taking a compare's mask agree, each byte in its own bit: the
// multiplying one is the only one some processors run.
TEST(ByteScan, EveryPatternOfMatchesGivesItsBits) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t expected = round < 16 ? 1u << round : random() & 0xFFFF;
    Bytes16 matches{};
    for (int i = 0; i < 16; ++i) matches[i] = (expected >> i & 1) != 0 ? 0xFF : 0;
    EXPECT_EQ(matchMask(matches), expected);
    EXPECT_EQ(matchMaskByMultiplying(matches), expected);
  }
}

template <int Low, std::uint8_t... Set>
bool isStop(std::uint8_t byte) {
  return (Low != NoLowBytes && byte <= Low) || ((byte == Set) || ...);
}

// The stops of `bytes`, found by a scan and byte by byte.
template <int Low, std::uint8_t... Set>
std::vector<std::size_t> stopsScanned(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::size_t> stops;
  const std::uint8_t* end = bytes.data() + bytes.size();
  ByteScan<Low, Set...> scan(bytes.data(), end);
  for (const std::uint8_t* at = scan.next(); at != end; at = scan.next()) {
    stops.push_back(static_cast<std::size_t>(at - bytes.data()));
  }
  return stops;
}

template <int Low, std::uint8_t... Set>
std::vector<std::size_t> stopsByTheByte(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::size_t> stops;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (isStop<Low, Set...>(bytes[at])) stops.push_back(at);
  }
  return stops;
}

// Every length up to a few steps, dense and sparse in stops, stops at both
// ends, near misses beside them: a scan finds what a look at each byte finds.
// Each text is a heap block of its own size, so that a read outside it is a
// finding of the sanitizer build.
TEST(ByteScan, FindsWhatALookAtEachByteFinds) {
  std::mt19937 random(20261230);
  // Stops, then near misses (just above the low class, a set byte plus one) and text.
  const std::uint8_t alphabet[] = {'|', 10, 13, 26, 0, 9, 27, '}', 'a', 'b', ' ', 0xFF, 0x80};
  for (int round = 0; round < 4000; ++round) {
    const std::size_t size = random() % 100;
    const unsigned density = 1 + random() % 12;
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) {
      byte = random() % density == 0 ? alphabet[random() % 5] : alphabet[5 + random() % 8];
    }
    EXPECT_EQ((stopsScanned<26, '|'>(bytes)), (stopsByTheByte<26, '|'>(bytes))) << size;
    EXPECT_EQ((stopsScanned<NoLowBytes, 13, 10, 26>(bytes)),
              (stopsByTheByte<NoLowBytes, 13, 10, 26>(bytes)))
        << size;
    EXPECT_EQ((stopsScanned<NoLowBytes, '|'>(bytes)), (stopsByTheByte<NoLowBytes, '|'>(bytes)))
        << size;
    EXPECT_EQ((stopsScanned<26>(bytes)), (stopsByTheByte<26>(bytes))) << size;
  }
}

// A finder asked from places that move on by steps of every size, small
// ones and jumps past many stops, gives the first stop at or behind each place
// that a look at each byte gives.
TEST(ByteScan, FindsTheFirstStopFromAPlaceThatMovesOn) {
  std::mt19937 random(20261231);
  const std::uint8_t alphabet[] = {13, 10, 'a', ' ', 0xFF};
  for (int round = 0; round < 4000; ++round) {
    const std::size_t size = random() % 140;
    std::vector<std::uint8_t> bytes(size);
    const unsigned density = 1 + random() % 8;
    for (std::uint8_t& byte : bytes) {
      byte = random() % density == 0 ? alphabet[random() % 2] : alphabet[2 + random() % 3];
    }
    const std::uint8_t* end = bytes.data() + size;
    StopFinder<NoLowBytes, 13, 10> finder(bytes.data(), end);
    const unsigned reach = 1 + random() % 70;
    for (std::size_t at = 0; at <= size; at += random() % reach) {
      std::size_t expected = at;
      while (expected < size && bytes[expected] != 13 && bytes[expected] != 10) ++expected;
      ASSERT_EQ(finder.firstFrom(bytes.data() + at) - bytes.data(), expected)
          << "size " << size << ", from " << at;
      if (random() % 3 == 0) at = expected + 1;  // as a reader goes on behind the stop
    }
  }
}

TEST(ByteScan, MeasuresARunOfOneByte) {
  for (std::size_t size = 0; size < 70; ++size) {
    for (std::size_t run = 0; run <= size; ++run) {
      std::vector<std::uint8_t> bytes(size, '\n');
      if (run < size) bytes[run] = '\r';  // the first byte of another kind
      EXPECT_EQ(runLength(bytes.data(), bytes.data() + size, '\n'), run) << size << " " << run;
    }
  }
}

TEST(ByteScan, XorsEveryByteInPlaceOrIntoAnotherBuffer) {
  for (std::size_t size = 0; size < 70; ++size) {
    std::vector<std::uint8_t> from(size);
    for (std::size_t i = 0; i < size; ++i) from[i] = static_cast<std::uint8_t>(i * 37 + 5);
    std::vector<std::uint8_t> expected(size);
    for (std::size_t i = 0; i < size; ++i) expected[i] = from[i] ^ 0x5A;
    std::vector<std::uint8_t> to(size + 1, 0xEE);  // one byte behind stays
    xorBytes(to.data(), from.data(), size, 0x5A);
    EXPECT_EQ(std::vector<std::uint8_t>(to.begin(), to.end() - 1), expected) << size;
    EXPECT_EQ(to.back(), 0xEE);
    xorBytes(from.data(), from.data(), size, 0x5A);
    EXPECT_EQ(from, expected) << size;
  }
}

}  // namespace
}  // namespace tin
