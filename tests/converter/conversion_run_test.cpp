// The conversion run called in this process, where the file services' fault
// hook can make a read or a positioning of the datafile fail.
#include "converter/conversion_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "support/legacy_datafile.h"
#include "support/test_files.h"

namespace tin::converter {
namespace {

using testing::TempDir;

struct InProcessRun {
  int exitCode = -1;
  std::string err;
};

InProcessRun convertInProcess(const std::string& argument) {
  std::vector<std::string> words = {"UNTIN", argument};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  InProcessRun run;
  run.exitCode = runConverter(static_cast<int>(words.size()), argv.data());
  run.err = ::testing::internal::GetCapturedStderr();
  (void)::testing::internal::GetCapturedStdout();
  return run;
}

// Large enough that the bodies take several host reads after the header's.
testing::LegacyDatafile largeDatafile() {
  testing::LegacyDatafile datafile;
  datafile.description = "many";
  for (int i = 0; i < 3000; ++i) datafile.cookies.push_back(std::string(200, 'a' + i % 26) + "|");
  return datafile;
}

class ConversionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disarmFault();
    resetOperationCounts();
    testing::writeLegacyDatafile(dir.file("OLD.TIN"), largeDatafile());
  }
  void TearDown() override { disarmFault(); }

  TempDir dir;
};

struct ReadFault {
  FileOperation operation;
  std::uint64_t failing;  // the number of the call that fails
  const char* what;
};

TEST_F(ConversionRunTest, AFailedReadOrPositioningErasesTheTextFile) {
  const std::string shownBase = [&] {
    // The program shows the path in the host's own spelling.
    std::string base = std::filesystem::path(dir.file("OLD")).make_preferred().string();
    for (char& c : base) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return base;
  }();
  const ReadFault faults[] = {
      {FileOperation::Read, 1, "the header read"},
      {FileOperation::Seek, 1, "the first move of the handle"},
      {FileOperation::Read, 2, "the second host read, the text file begun"},
      {FileOperation::Read, 6, "a read in mid-file"},
      {FileOperation::Seek, 4, "a move in mid-file"},
  };
  for (const ReadFault& fault : faults) {
    SCOPED_TRACE(fault.what);
    resetOperationCounts();  // the plan counts calls from here
    armFault({fault.operation, fault.failing, 1, FaultEffect::Fail, DosResult::GeneralFailure});
    const InProcessRun run = convertInProcess(dir.file("old"));
    disarmFault();
    EXPECT_TRUE(faultFired());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "\xE2\x96\xA0 Couldn't read " + shownBase + ".TIN\n");
    EXPECT_EQ(testing::listDirectory(dir.path()), std::vector<std::string>{"OLD.TIN"});
  }
}

TEST_F(ConversionRunTest, RunsAgainAndAgainInOneProcess) {
  const InProcessRun first = convertInProcess(dir.file("old"));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const auto text = testing::readFileBytes(dir.file("OLD.Dat"));
  const InProcessRun second = convertInProcess(dir.file("OLD.TIN"));
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(testing::readFileBytes(dir.file("OLD.Dat")), text);
  EXPECT_EQ(convertInProcess("").exitCode, 2);
}

}  // namespace
}  // namespace tin::converter
