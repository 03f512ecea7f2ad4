// Every file operation of a clean run, failed in turn, in every way a file
// operation can fail; after each run the files on disk must still be sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/current_datafile.h"
#include "support/legacy_datafile.h"
#include "support/test_files.h"

namespace tin::testing {
namespace {

constexpr int OperationKinds = 11;
const char* const OperationNames[OperationKinds] = {"open", "create",   "read",   "write",
                                                    "seek", "close",    "erase",  "rename",
                                                    "sync", "truncate", "inspect"};

struct FaultKind {
  int operation;  // index into OperationNames
  const char* effect;
  int code;
};

// Refusals with the codes a host gives most, and short transfers.
const FaultKind FaultKinds[] = {
    {0, "fail", 2},   {0, "fail", 5},       {0, "fail", 162},     {1, "fail", 5},
    {1, "fail", 161}, {2, "fail", 162},     {2, "short-half", 0}, {2, "short-zero", 0},
    {3, "fail", 161}, {3, "short-half", 0}, {3, "short-zero", 0}, {4, "fail", 162},
    {5, "fail", 162}, {6, "fail", 5},       {7, "fail", 5},       {8, "fail", 162},
    {9, "fail", 162}, {10, "fail", 162},
};

// Ctrl-C and a kill just before every write, every creation and every commit.
const FaultKind Interruptions[] = {
    {1, "break", 0}, {3, "break", 0}, {7, "break", 0}, {8, "break", 0},
    {1, "crash", 0}, {3, "crash", 0}, {7, "crash", 0}, {8, "crash", 0},
};

constexpr int CrashedExitCode = 137;

struct Counts {
  std::array<std::uint64_t, OperationKinds> calls{};
  bool fired = false;
};

Counts readCounts(const std::string& path) {
  Counts counts;
  std::istringstream in(readFileText(path).value_or(""));
  for (auto& calls : counts.calls) in >> calls;
  int fired = 0;
  in >> fired;
  counts.fired = fired != 0;
  return counts;
}

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string describe(const FaultKind& kind, std::uint64_t call) {
  return std::string(OperationNames[kind.operation]) + ":" + kind.effect + ":" +
         std::to_string(call) + ":" + std::to_string(kind.code);
}

struct FaultRun {
  ProgramRun run;
  Counts counts;
};

FaultRun runWithFault(const std::string& program, const TempDir& dir, const std::string& argument,
                      const std::string& fault) {
  ProgramOptions options;
  options.workingDirectory = dir.path();
  options.timeoutSeconds = 30;
  const std::string countsPath = dir.path() + "-counts";
  options.environment.push_back("TIN_FAULT_COUNTS=" + countsPath);
  if (!fault.empty()) options.environment.push_back("TIN_FAULT=" + fault);
  FaultRun result;
  result.run = runProgram(program, {argument}, options);
  result.counts = readCounts(countsPath);
  std::remove(countsPath.c_str());
  return result;
}

// How a run must end: by itself after a fault (exit 0 or 1, one line on
// standard error for a failure, at most TinFill's note for a success), by
// SIGINT after "^C", or as killed.
void expectEnding(const FaultKind& kind, const std::string& fault, const FaultRun& faulty) {
  const ProgramRun& run = faulty.run;
  const std::string effect = kind.effect;
  if (effect == "crash") {
    EXPECT_EQ(run.exitCode, CrashedExitCode) << fault;
  } else if (effect == "break") {
    EXPECT_EQ(run.exitCode, interruptedExitCode()) << fault;
    EXPECT_TRUE(run.err.size() >= 3 && run.err.substr(run.err.size() - 3) == "^C\n")
        << fault << ": " << run.err;
  } else {
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << fault << " exit " << run.exitCode;
    if (run.exitCode == 0) {
      // Nothing but TinFill's note on the places of the text that change, where there are any.
      EXPECT_TRUE(run.err.empty() ||
                  (lineCount(run.err) == 1 &&
                   run.err.find(" when baked; 'tincookie check ") != std::string::npos))
          << fault << ": " << run.err;
    } else {
      EXPECT_EQ(lineCount(run.err), 1u) << fault << ": " << run.err;
    }
    EXPECT_TRUE(faulty.counts.fired) << fault;  // a killed run leaves no counts
  }
}

// Runs `program` once for every call of every kind in `kinds` that a clean run
// makes, each time in a fresh folder that `prepare` fills; `check` looks at
// what the run left. Returns the number of faulted runs.
template <typename Prepare, typename Check>
int runEveryFault(const std::string& program, const std::string& argument, const Counts& clean,
                  std::span<const FaultKind> kinds, Prepare prepare, Check check) {
  int runs = 0;
  for (const FaultKind& kind : kinds) {
    for (std::uint64_t call = 1; call <= clean.calls[kind.operation]; ++call) {
      const std::string fault = describe(kind, call);
      TempDir dir;
      prepare(dir);
      const FaultRun faulty = runWithFault(program, dir, argument, fault);
      ++runs;
      expectEnding(kind, fault, faulty);
      check(dir, fault, kind, call, faulty.run);
    }
  }
  return runs;
}

// Names in the folder that none of the expected files explains: a temporary
// left behind.
std::vector<std::string> strayFiles(const TempDir& dir, const std::vector<std::string>& expected) {
  std::vector<std::string> stray;
  for (const std::string& name : listDirectory(dir.path())) {
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
      stray.push_back(name);
    }
  }
  return stray;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

// A small sample, whose files each move in one call, and a large one, whose
// reads, seeks and writes take several calls through the programs' buffers.
std::string sampleCollection(bool large) {
  std::string text =
      "%A sample for the fault matrix\r\n\r\n"
      "First cookie,\r\ntwo lines.\r\n\r\n"
      "Second cookie.\r\n\r\n%\r\n\r\n"
      "Third | cookie with a bar.\r\n\r\n" +
      std::string(300, 'w') + "\r\n\r\n";
  for (int i = 0; large && i < 4000; ++i) {
    text += "Cookie " + std::to_string(i) + "\r\n" + std::string(90 + i % 50, 'a' + i % 26) +
            "\r\n\r\n";
  }
  return text;
}

LegacyDatafile sampleDatafile(bool large) {
  LegacyDatafile sample;
  sample.description = "Earlier sayings";
  sample.cookies = {"One line|", "Two|lines|", "no end", std::string(255, 'x'), "Last|"};
  for (int i = 0; large && i < 3000; ++i) {
    sample.cookies.push_back("Cookie " + std::to_string(i) + "|" +
                             std::string(100 + i % 100, 'a' + i % 26) + "|");
  }
  return sample;
}

const std::string EarlierDatafile = "an earlier datafile that must survive a failed run";
const std::string StaleWorkFile = "a work file left by an earlier run";
const std::string EarlierText = "%A hand-made collection that must survive a failed run\r\n\r\n";

class FaultMatrix : public ::testing::TestWithParam<bool> {};

TEST_P(FaultMatrix, TinFillNeverLeavesABrokenDatafile) {
  const std::string collection = sampleCollection(GetParam());
  const auto prepare = [&](const TempDir& dir) {
    writeFileText(dir.file("fun.dat"), collection);
    writeFileText(dir.file("FUN.TIN"), EarlierDatafile);
    writeFileText(dir.file("FUN.$$$"), StaleWorkFile);
  };
  TempDir cleanDir;
  prepare(cleanDir);
  const FaultRun clean = runWithFault(TINFILL_FAULTY_PATH, cleanDir, "fun", "");
  ASSERT_EQ(clean.run.exitCode, 0) << clean.run.err;
  const Bytes goodDatafile = readFileBytes(cleanDir.file("FUN.TIN")).value();
  const DecodedDatafile decoded = decodeCurrentDatafile(goodDatafile);
  ASSERT_TRUE(decoded.consistent);
  const Bytes bodies(goodDatafile.begin() + decoded.header.dataOffset, goodDatafile.end());
  const Bytes earlier = bytesOf(EarlierDatafile);

  const auto check = [&](const TempDir& dir, const std::string& fault, const FaultKind&,
                         std::uint64_t, const ProgramRun& run) {
    const auto datafile = readFileBytes(dir.file("FUN.TIN"));
    const auto workFile = readFileBytes(dir.file("FUN.$$$"));
    if (run.exitCode == 0) {
      EXPECT_TRUE(datafile == goodDatafile) << fault << ": exit 0 with a wrong datafile";
    } else if (run.exitCode == 1) {
      EXPECT_TRUE(datafile == earlier) << fault << ": a failed run changed the datafile";
    } else {
      EXPECT_TRUE(datafile == earlier || datafile == goodDatafile)
          << fault << ": an interrupted run left another datafile";
    }
    if (run.exitCode == 0 || run.exitCode == 1) {
      EXPECT_TRUE(!workFile || *workFile == bodies || *workFile == bytesOf(StaleWorkFile))
          << fault << ": the work file holds other bytes";
    }
    if (run.exitCode != CrashedExitCode) {
      EXPECT_EQ(joined(strayFiles(dir, {"fun.dat", "FUN.TIN", "FUN.$$$"})), "")
          << fault << ": a temporary was left behind";
    }
  };
  const int runs =
      runEveryFault(TINFILL_FAULTY_PATH, "fun", clean.counts, FaultKinds, prepare, check) +
      runEveryFault(TINFILL_FAULTY_PATH, "fun", clean.counts, Interruptions, prepare, check);
  RecordProperty("faulted_runs", runs);
}

// Without a stale work file in place, the run creates its own: a work file
// that does not hold every body yet goes on every failure and every Ctrl-C,
// including a failure right after its creation.
TEST_P(FaultMatrix, TinFillLeavesAWorkFileOnlyWithEveryBody) {
  const std::string collection = sampleCollection(GetParam());
  const auto prepare = [&](const TempDir& dir) {
    writeFileText(dir.file("fun.dat"), collection);
    writeFileText(dir.file("FUN.TIN"), EarlierDatafile);
  };
  TempDir cleanDir;
  prepare(cleanDir);
  const FaultRun clean = runWithFault(TINFILL_FAULTY_PATH, cleanDir, "fun", "");
  ASSERT_EQ(clean.run.exitCode, 0) << clean.run.err;
  const Bytes goodDatafile = readFileBytes(cleanDir.file("FUN.TIN")).value();
  const DecodedDatafile decoded = decodeCurrentDatafile(goodDatafile);
  const Bytes bodies(goodDatafile.begin() + decoded.header.dataOffset, goodDatafile.end());

  const auto check = [&](const TempDir& dir, const std::string& fault, const FaultKind&,
                         std::uint64_t, const ProgramRun& run) {
    if (run.exitCode == CrashedExitCode) return;
    const auto workFile = readFileBytes(dir.file("FUN.$$$"));
    EXPECT_TRUE(!workFile || *workFile == bodies)
        << fault << ": a work file without every body was left: " << run.err;
    if (run.err.rfind("Couldn't create FUN.$$$", 0) == 0) {
      EXPECT_FALSE(workFile) << fault << ": a failed creation left the work file";
    }
  };
  const int runs =
      runEveryFault(TINFILL_FAULTY_PATH, "fun", clean.counts, FaultKinds, prepare, check) +
      runEveryFault(TINFILL_FAULTY_PATH, "fun", clean.counts, Interruptions, prepare, check);
  RecordProperty("faulted_runs", runs);
}

TEST_P(FaultMatrix, UntinNeverTouchesTheDatafileNorLosesTheTextFile) {
  const Bytes datafile = encodeLegacyDatafile(sampleDatafile(GetParam()));
  const auto prepare = [&](const TempDir& dir) {
    writeFileBytes(dir.file("OLD.TIN"), datafile);
    writeFileText(dir.file("OLD.Dat"), EarlierText);
  };
  TempDir cleanDir;
  prepare(cleanDir);
  const FaultRun clean = runWithFault(UNTIN_FAULTY_PATH, cleanDir, "old", "");
  ASSERT_EQ(clean.run.exitCode, 0) << clean.run.err;
  const Bytes goodText = readFileBytes(cleanDir.file("OLD.Dat")).value();
  const Bytes earlier = bytesOf(EarlierText);
  // The last sync is the directory's, after the rename: the new text file
  // already stands under its name then, whole.
  const std::uint64_t directorySync = clean.counts.calls[8];

  const auto check = [&](const TempDir& dir, const std::string& fault, const FaultKind& kind,
                         std::uint64_t call, const ProgramRun& run) {
    EXPECT_TRUE(readFileBytes(dir.file("OLD.TIN")) == datafile) << fault << ": datafile changed";
    const auto text = readFileBytes(dir.file("OLD.Dat"));
    const bool afterRename = kind.operation == 8 && call == directorySync;
    if (run.exitCode == 0 || (run.exitCode == 1 && afterRename)) {
      EXPECT_TRUE(text == goodText) << fault << ": a wrong text file";
    } else if (run.exitCode == 1) {
      EXPECT_TRUE(text == earlier) << fault << ": a failed run changed the text file: " << run.err;
    } else {
      EXPECT_TRUE(text == earlier || text == goodText)
          << fault << ": an interrupted run left another text file";
    }
    // The earlier text file is kept as the .BAK, whole, from the moment it is linked there.
    const auto kept = readFileBytes(dir.file("OLD.BAK"));
    EXPECT_TRUE(!kept || kept == earlier) << fault << ": the .BAK holds other bytes";
    if (run.exitCode == 0) {
      EXPECT_TRUE(kept == earlier) << fault << ": no .BAK";
    }
    if (run.exitCode != CrashedExitCode) {
      EXPECT_EQ(joined(strayFiles(dir, {"OLD.TIN", "OLD.Dat", "OLD.BAK"})), "")
          << fault << ": a temporary was left behind";
    }
  };
  const int runs =
      runEveryFault(UNTIN_FAULTY_PATH, "old", clean.counts, FaultKinds, prepare, check) +
      runEveryFault(UNTIN_FAULTY_PATH, "old", clean.counts, Interruptions, prepare, check);
  RecordProperty("faulted_runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Samples, FaultMatrix, ::testing::Values(false, true),
                         [](const auto& sample) { return sample.param ? "Large" : "Small"; });

}  // namespace
}  // namespace tin::testing
