/*
 * Drives the buffered writer through a real file, once to the end and once into a file size limit.
 * Bytes go in by appending, or by filling the room handed out and then advancing the count, and a
 * flush must precede the close and the read-back. The second test checks that a failure sticks and
 * names the exact offset where the file stopped.
 */
#include "platform/buffered_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_files.h"

namespace tin {
namespace {

using testing::FileSizeLimit;
using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileText;

TEST(BufferedOutput, WritesEverythingInOrder) {
  TempDir dir;
  File file;
  writeFileText(dir.file("OUT"), "");
  ASSERT_EQ(openFile(dir.file("OUT"), FileAccess::ReadWrite, file), DosResult::Ok);
  BufferedOutput output;
  attachOutput(output, file, 16, 0);
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    const std::string piece(static_cast<std::size_t>(i % 40), static_cast<char>('a' + i % 26));
    // Even pieces that fit the 16-byte buffer take the room; i = 18 is too long and i = 39 odd, so
    // both are appended.
    if (i % 2 == 0 && piece.size() <= 16) {
      // Filled in place, as the baker scrambles into it.
      std::uint8_t* room = outputRoom(output, piece.size());
      ASSERT_NE(room, nullptr);
      std::copy(piece.begin(), piece.end(), room);
      output.used += piece.size();
    } else {
      EXPECT_TRUE(appendOutput(output, piece.data(), piece.size()));
    }
    expected += piece;
  }
  EXPECT_EQ(output.bufferStart + output.used,
            expected.size());  // the position behind the last byte
  EXPECT_TRUE(flushOutput(output));
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  EXPECT_EQ(readFileBytes(dir.file("OUT")), testing::bytesOf(expected));
}

TEST(BufferedOutput, RemembersTheFirstByteThatDidNotLand) {
  TIN_SKIP_WITHOUT(FileSizeLimit);
  TempDir dir;
  File file;
  writeFileText(dir.file("OUT"), "");
  ASSERT_EQ(openFile(dir.file("OUT"), FileAccess::ReadWrite, file), DosResult::Ok);
  BufferedOutput output;
  attachOutput(output, file, 100, 0);
  const std::string piece(30, 'p');
  bool accepted = true;
  {
    // 33 pieces make 990 bytes, so the 34th crosses byte 1000. The limit ends with this block, so
    // the refusals below come from the recorded failure.
    const FileSizeLimit limit(1000);
    for (int i = 0; i < 100 && accepted; ++i)
      accepted = appendOutput(output, piece.data(), piece.size());
    if (accepted) accepted = flushOutput(output);
  }
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(output.failed);
  EXPECT_EQ(output.firstLostByte, 1000u);
  EXPECT_NE(output.failure, DosResult::Ok);
  // Once failed, nothing more is written.
  EXPECT_FALSE(appendOutput(output, piece.data(), piece.size()));
  EXPECT_EQ(outputRoom(output, 1), nullptr);
  EXPECT_FALSE(flushOutput(output));
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  EXPECT_EQ(readFileBytes(dir.file("OUT"))->size(), 1000u);
}

}  // namespace
}  // namespace tin
