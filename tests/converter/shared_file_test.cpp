/*
 * Checks how a shared file opens, reads, seeks and closes, comparing what it reports and delivers
 * with a real file in a temporary directory. Tests pass a SharedFile to free functions, which
 * leave their outcome in its lastResult and, for reads, in the count argument. Failures are staged
 * by arming a fault plan that refers to operations by their running number, so the operation
 * counters and the armed plan are state shared by the tests. That state has to be put back before
 * a test relies on it.
 */
#include "converter/shared_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/fault_injection.h"
#include "support/test_files.h"

namespace tin::converter {
namespace {

using testing::Bytes;
using testing::TempDir;

constexpr std::uint8_t ConverterMode = 0x42;  // read-write, deny none, inherited

// The multiplier 7 is odd, so i * 7 takes 256 different byte values before it repeats, and i / 251
// shifts the later rounds. Byte 0 is 0, while byte 256 is 1792 + 1, stored as 1. A read from the
// wrong place therefore shows up in the comparison.
Bytes patternBytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// The fault plan and the counters live outside the fixture, so both are cleared before a test, and
// the plan again afterwards, lest a fault that never fired hit a later test.
class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disarmFault();
    resetOperationCounts();
  }
  void TearDown() override { disarmFault(); }

  // A 50-byte file, opened with the converter's mode.
  void openSample(std::uint16_t recordSize = 1) {
    testing::writeFileBytes(dir.file("DATA.BIN"), content);
    openShared(file, dir.file("DATA.BIN"), recordSize, ConverterMode);
    ASSERT_TRUE(file.isOpen);
  }

  // Declared before file and so destroyed after it: the directory outlives the object that works
  // in it.
  TempDir dir;
  Bytes content = patternBytes(50);
  SharedFile file;
};

struct OpenCase {
  const char* what;
  std::function<std::string(const TempDir&)> prepare;  // returns the name to open
  std::uint8_t openMode;
  std::optional<FaultPlan> fault;
  // Counts Open operations including the first, so 4 means one try and three retries.
  std::uint64_t attempts;
  DosResult result;
};

std::string plainFile(const TempDir& dir) {
  testing::writeFileText(dir.file("OLD.TIN"), "earlier");
  return dir.file("OLD.TIN");
}

std::string readOnlyFile(const TempDir& dir) {
  const std::string name = plainFile(dir);
  testing::makeReadOnly(name);
  return name;
}

// The plan starts at the first Open and refuses that many in a row. With calls = 2, opens 1 and 2
// fail and the third reaches the real file.
FaultPlan refusedOpens(std::uint64_t calls, DosResult code) {
  return {FileOperation::Open, 1, calls, FaultEffect::Fail, code};
}

// A refusal is retried whatever its code, even where a retry cannot help, as with a missing name
// or access code 3 in 0x43. In the last case the plan uses up three attempts and the fourth meets
// the real directory, so FileNotFound replaces TooManyOpenFiles.
const OpenCase OpenCases[] = {
    {"an existing file", plainFile, ConverterMode, std::nullopt, 1, DosResult::Ok},
    {"a case variant of the name",
     [](const TempDir& dir) {
       // The file is lower-case and the name asked for upper-case; the variant has to be found
       // without spending a second counted Open.
       testing::writeFileText(dir.file("old.tin"), "earlier");
       return dir.file("OLD.TIN");
     },
     ConverterMode, std::nullopt, 1, DosResult::Ok},
    {"a name that does not exist", [](const TempDir& dir) { return dir.file("NONE.TIN"); },
     ConverterMode, std::nullopt, 4, DosResult::FileNotFound},
    {"a directory that does not exist",
     [](const TempDir& dir) { return dir.file("NOWHERE/OLD.TIN"); }, ConverterMode, std::nullopt, 4,
     DosResult::PathNotFound},
    {"a read-only file, write access asked", readOnlyFile, ConverterMode, std::nullopt, 4,
     DosResult::AccessDenied},
    {"a read-only file, read access only", readOnlyFile, 0x40, std::nullopt, 1, DosResult::Ok},
    {"a directory in the file's place",
     [](const TempDir& dir) {
       testing::makeDirectory(dir.file("OLD.TIN"));
       return dir.file("OLD.TIN");
     },
     ConverterMode, std::nullopt, 4, DosResult::AccessDenied},
    {"an invalid access code", plainFile, 0x43, std::nullopt, 4, DosResult::InvalidAccessCode},
    {"refused twice, then opened", plainFile, ConverterMode,
     refusedOpens(2, DosResult::AccessDenied), 3, DosResult::Ok},
    {"refused three times, opened by the last retry", plainFile, ConverterMode,
     refusedOpens(3, DosResult::AccessDenied), 4, DosResult::Ok},
    {"refused four times", plainFile, ConverterMode, refusedOpens(4, DosResult::TooManyOpenFiles),
     4, DosResult::TooManyOpenFiles},
    {"the last attempt's code is kept", [](const TempDir& dir) { return dir.file("NONE.TIN"); },
     ConverterMode, refusedOpens(3, DosResult::TooManyOpenFiles), 4, DosResult::FileNotFound},
};

TEST_F(SharedFileTest, OpenRetriesARefusalThreeTimes) {
  for (const OpenCase& c : OpenCases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, because some leave a read-only file or a directory called
    // OLD.TIN that the next preparation would run into.
    TempDir caseDir;
    const std::string name = c.prepare(caseDir);
    // Not every case brings a plan, so the previous one must go first. The counters are reset
    // after the preparation, which makes the first Open of openShared number 1, where the plans
    // begin.
    disarmFault();
    if (c.fault) armFault(*c.fault);
    resetOperationCounts();
    SharedFile shared;
    openShared(shared, name, 1, c.openMode);
    EXPECT_EQ(operationCount(FileOperation::Open), c.attempts);
    EXPECT_EQ(shared.lastResult, resultCode(c.result));
    EXPECT_EQ(shared.isOpen, c.result == DosResult::Ok);
    EXPECT_EQ(isOpen(shared.blockFile.file), c.result == DosResult::Ok);
    // Mode and name are recorded even when the open fails, and the closeShared below must accept a
    // file that never opened.
    EXPECT_EQ(shared.openMode, c.openMode);
    EXPECT_EQ(shared.blockFile.name, name);
    closeShared(shared);
  }
}

TEST_F(SharedFileTest, OpenModeBitSevenKeepsTheHandleFromChildren) {
  testing::writeFileText(dir.file("OLD.TIN"), "earlier");
  // The two modes differ in bit 7 alone: 0x42 & 0x80 is 0, so children inherit the handle; 0xC2 &
  // 0x80 is 0x80, so they do not.
  for (const std::uint8_t mode : {std::uint8_t{0x42}, std::uint8_t{0xC2}}) {
    SharedFile shared;
    openShared(shared, dir.file("OLD.TIN"), 1, mode);
    ASSERT_TRUE(shared.isOpen);
    EXPECT_EQ(testing::inheritedByChildren(shared.blockFile.file.descriptor), (mode & 0x80) == 0)
        << int{mode};
    closeShared(shared);
  }
}

TEST_F(SharedFileTest, ShortReadLeavesTheRestOfTheBufferAlone) {
  openSample();
  Bytes buffer(83, 0xEE);
  // The count goes in as the number wanted and comes back as the number delivered, so it has to be
  // set again before another read. A short read is no error: 83 wanted, 50 delivered, lastResult
  // 0.
  std::uint16_t count = 83;
  readShared(file, buffer.data(), count);
  EXPECT_EQ(count, 50);
  EXPECT_EQ(file.lastResult, 0);
  EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()));
  EXPECT_TRUE(std::all_of(buffer.begin() + 50, buffer.end(), [](auto b) { return b == 0xEE; }));
}

TEST_F(SharedFileTest, CountZeroReadsNothingAndDoesNotMove) {
  openSample();
  seekShared(file, 10);
  Bytes buffer(4, 0xEE);
  std::uint16_t count = 0;
  readShared(file, buffer.data(), count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(file.lastResult, 0);
  EXPECT_EQ(buffer, Bytes(4, 0xEE));
  // Shows that the empty read left the position at 10: the next byte is content[10], which is 70.
  count = 1;
  readShared(file, buffer.data(), count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(buffer[0], content[10]);
}

TEST_F(SharedFileTest, SeekAtOrBeyondTheEndIsAcceptedAndReadsNothing) {
  openSample();
  // The end itself, one past it, and 2^32, which cut to 32 bits would become 0 and wrongly deliver
  // the first five bytes.
  for (const std::int64_t position :
       {std::int64_t{50}, std::int64_t{51}, std::int64_t{4294967296}}) {
    seekShared(file, position);
    EXPECT_EQ(file.lastResult, 0);
    Bytes buffer(5, 0xEE);
    std::uint16_t count = 5;
    readShared(file, buffer.data(), count);
    EXPECT_EQ(count, 0) << position;
    EXPECT_EQ(file.lastResult, 0);
    EXPECT_EQ(buffer, Bytes(5, 0xEE));
  }
  seekShared(file, -1);
  EXPECT_EQ(file.lastResult, resultCode(DosResult::InvalidAccessCode));
}

TEST_F(SharedFileTest, RecordSizeScalesCountsAndPositions) {
  openSample(4);
  // Positions and counts are in records of 4 bytes: record 2 starts at byte 8, and 3 records cover
  // bytes 8 to 19.
  seekShared(file, 2);
  Bytes buffer(80, 0xEE);
  std::uint16_t count = 3;
  readShared(file, buffer.data(), count);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(std::equal(content.begin() + 8, content.begin() + 20, buffer.begin()));

  // 30 bytes are left: 7 whole records, and the 2 bytes of the eighth land too.
  count = 20;
  readShared(file, buffer.data(), count);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(file.lastResult, 0);
  EXPECT_TRUE(std::equal(content.begin() + 20, content.end(), buffer.begin()));
  EXPECT_EQ(buffer[30], 0xEE);
  count = 1;
  readShared(file, buffer.data(), count);
  EXPECT_EQ(count, 0);
}

TEST_F(SharedFileTest, CloseTwiceKeepsTheResultOfTheFirstClose) {
  openSample();
  // The failure hits the first Close only. The file still counts as closed afterwards, and the
  // second closeShared must neither reach the host nor overwrite the stored code.
  armFault({FileOperation::Close, 1, 1, FaultEffect::Fail, DosResult::GeneralFailure});
  closeShared(file);
  EXPECT_FALSE(file.isOpen);
  EXPECT_EQ(file.lastResult, resultCode(DosResult::GeneralFailure));
  closeShared(file);
  EXPECT_EQ(file.lastResult, resultCode(DosResult::GeneralFailure));
  EXPECT_EQ(operationCount(FileOperation::Close), 1u);
}

TEST_F(SharedFileTest, ReadAndSeekAfterCloseReportFileNotOpen) {
  openSample();
  closeShared(file);
  EXPECT_EQ(file.lastResult, 0);
  Bytes buffer(5, 0xEE);
  std::uint16_t count = 5;
  readShared(file, buffer.data(), count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(file.lastResult, resultCode(DosResult::FileNotOpen));
  EXPECT_EQ(buffer, Bytes(5, 0xEE));
  // Cleared by hand, so that the code checked below must come from the seek and not from the read
  // before it.
  file.lastResult = 0;
  seekShared(file, 0);
  EXPECT_EQ(file.lastResult, resultCode(DosResult::FileNotOpen));
}

TEST_F(SharedFileTest, AFailedReadReportsTheCodeAndMovesNothing) {
  // A refused read, and one that brings nothing although the file goes on: the
  // second must not pass for the end of the file.
  for (const FaultEffect effect : {FaultEffect::Fail, FaultEffect::ShortZero}) {
    openSample();
    seekShared(file, 5);
    // The counter keeps running through both rounds, so the plan is aimed at the next Read
    // relative to it. It covers one call, which lets the repeated read below succeed.
    armFault({FileOperation::Read, operationCount(FileOperation::Read) + 1, 1, effect,
              DosResult::GeneralFailure});
    Bytes buffer(10, 0xEE);
    std::uint16_t count = 10;
    readShared(file, buffer.data(), count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file.lastResult, resultCode(DosResult::GeneralFailure));
    EXPECT_EQ(buffer, Bytes(10, 0xEE));

    count = 10;
    // Repeated without a seek: getting bytes 5 to 14 proves that the failure left the position
    // alone.
    readShared(file, buffer.data(), count);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(file.lastResult, 0);
    EXPECT_TRUE(std::equal(content.begin() + 5, content.begin() + 15, buffer.begin()));
    closeShared(file);
  }
}

// The read-ahead must be invisible: seeks and reads of every size, in two
// interleaved streams as the converter makes them, give exactly the bytes and
// counts of the file itself.
TEST_F(SharedFileTest, ReadAheadGivesTheBytesOfTheFile) {
  // Three full buffers and a remainder, so the streams cross buffer boundaries and also meet a
  // last, partly filled buffer.
  const Bytes big = patternBytes(3 * SharedReadBufferSize + 1234);
  testing::writeFileBytes(dir.file("BIG.BIN"), big);
  openShared(file, dir.file("BIG.BIN"), 1, ConverterMode);
  ASSERT_TRUE(file.isOpen);

  // A fixed seed gives the same sequence in each run, so a reported step can be reproduced.
  std::uint32_t random = 12345;
  auto next = [&random](std::uint32_t below) {
    random = random * 1103515245u + 12345u;
    // The low bits of such a generator repeat after very few steps, so the lowest eight are
    // dropped.
    return (random >> 8) % below;
  };
  std::uint64_t streams[2] = {0, SharedReadBufferSize + 17};
  Bytes buffer(65535);
  for (int step = 0; step < 3000; ++step) {
    std::uint64_t& at = streams[step % 2];
    // About one step in 50 jumps, to as far as 99 bytes beyond the end. A stream that has reached
    // the end otherwise stays there and must keep getting 0.
    if (next(50) == 0) at = next(static_cast<std::uint32_t>(big.size() + 100));
    const std::uint32_t wanted = next(20) == 0 ? 65535 : next(300);
    seekShared(file, static_cast<std::int64_t>(at));
    std::uint16_t count = static_cast<std::uint16_t>(wanted);
    readShared(file, buffer.data(), count);
    // The end is tested first because big.size() - at is unsigned and would wrap to a huge number
    // for a position beyond it.
    const std::uint64_t expected =
        at >= big.size() ? 0 : std::min<std::uint64_t>(wanted, big.size() - at);
    ASSERT_EQ(file.lastResult, 0);
    ASSERT_EQ(count, expected) << "step " << step << " at " << at;
    ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count),
                           big.begin() + static_cast<std::ptrdiff_t>(at)))
        << "step " << step << " at " << at;
    at += count;
  }
}

TEST_F(SharedFileTest, BytesAddedByAnotherWriterAreSeen) {
  openSample();
  Bytes buffer(100);
  std::uint16_t count = 100;
  readShared(file, buffer.data(), count);
  ASSERT_EQ(count, 50);
  Bytes grown = content;
  grown.insert(grown.end(), {1, 2, 3});
  testing::writeFileBytes(dir.file("DATA.BIN"), grown);  // deny none: others may write
  count = 100;
  // No seek in between: the position is still 50, where the last read ran out. The end must not be
  // remembered from then, so the three new bytes arrive.
  readShared(file, buffer.data(), count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(buffer[2], 3);
}

}  // namespace
}  // namespace tin::converter
