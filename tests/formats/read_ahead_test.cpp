#include "formats/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tin {
namespace {

constexpr std::size_t WindowSize = 64 * 1024;

// A file in memory read through the windows, as a reader reads one: what a
// window holds, else a refill from the "host", whose reads are recorded.
struct ReadThrough {
  std::vector<std::uint8_t> file;
  ReadAhead windows;
  std::vector<std::size_t> hostReads;  // the size of each refill asked for

  ReadThrough(std::size_t size, std::size_t windowCount)
      : file(size), windows(windowCount, WindowSize) {
    for (std::size_t at = 0; at < size; ++at)
      file[at] = static_cast<std::uint8_t>(at * 7 + at / 251);
  }

  void read(std::uint64_t position, std::size_t count) {
    const std::uint8_t* bytes = windows.held(position, count);
    if (bytes == nullptr) {
      ReadWindow& window = windows.refill(position, count);
      ASSERT_GE(window.readSize, count);
      ASSERT_LE(window.readSize, WindowSize);
      hostReads.push_back(window.readSize);
      window.filled = static_cast<std::size_t>(
          std::min<std::uint64_t>(window.readSize, file.size() - position));
      std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(position), window.filled,
                  window.bytes.get());
      bytes = window.bytes.get();
    }
    ASSERT_TRUE(
        std::equal(bytes, bytes + count, file.begin() + static_cast<std::ptrdiff_t>(position)))
        << "at " << position;
  }
};

TEST(ReadAhead, ReadsFrontToBackInRefillsThatDoubleUpToTheWindow) {
  ReadThrough through(1024 * 1024, 1);
  for (std::uint64_t at = 0; at + 100 <= through.file.size(); at += 100) through.read(at, 100);
  ASSERT_GE(through.hostReads.size(), 5u);
  EXPECT_EQ(std::vector<std::size_t>(through.hostReads.begin(), through.hostReads.begin() + 5),
            (std::vector<std::size_t>{4096, 8192, 16384, 32768, 65536}));
  EXPECT_TRUE(std::all_of(through.hostReads.begin() + 4, through.hostReads.end(),
                          [](std::size_t size) { return size == WindowSize; }));
  // 1 MiB in about 16 full windows, not 10,000 small reads.
  EXPECT_LE(through.hostReads.size(), 16u + 4u);
}

TEST(ReadAhead, AReadThatJumpsStartsSmall) {
  ReadThrough through(4 * 1024 * 1024, 1);
  for (std::uint64_t at = 0; at < 200 * 1024; at += 1000) through.read(at, 1000);
  through.read(3 * 1024 * 1024, 10);
  EXPECT_EQ(through.hostReads.back(), FirstReadSize);
  // A read larger than the first read size takes what it needs at once.
  through.read(2 * 1024 * 1024, 20000);
  EXPECT_EQ(through.hostReads.back(), 20000u);
}

TEST(ReadAhead, EachStreamOfReadsKeepsAWindowOfItsOwn) {
  // An index read entry by entry beside bodies read front to back far behind
  // it: with a window each, neither stream refills the other's.
  ReadThrough through(2 * 1024 * 1024, 4);
  std::uint64_t entry = 83;
  std::uint64_t body = 1024 * 1024;
  for (int cookie = 0; cookie < 20000; ++cookie, entry += 6, body += 40) {
    through.read(entry, 6);
    through.read(body, 40);
  }
  // 120,000 index bytes and 800,000 body bytes in about 2 + 13 full windows.
  EXPECT_LE(through.hostReads.size(), 5u + 2u + 5u + 13u);
}

TEST(ReadAhead, ARangeThatCrossesAWindowsEndIsReadAgainWhole) {
  ReadThrough through(300 * 1024, 2);
  through.read(0, 100);  // one small window: [0, 4096)
  through.read(4000, 200);
  ASSERT_EQ(through.hostReads.size(), 2u);
  EXPECT_EQ(through.hostReads[1], 2 * FirstReadSize);  // the same stream goes on
  through.read(4000, 200);                             // now held
  EXPECT_EQ(through.hostReads.size(), 2u);
  // Forgotten windows give nothing: the next read goes to the host.
  through.windows.forget();
  through.read(4000, 200);
  EXPECT_EQ(through.hostReads.size(), 3u);
}

}  // namespace
}  // namespace tin
