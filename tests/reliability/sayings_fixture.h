// The collection both reliability suites bake and convert, and the files that
// normal runs make of it: what every faulty run is compared with.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/legacy_datafile.h"
#include "support/test_files.h"

namespace tin::testing {

inline const std::string Collection =
    "%Sample sayings\r\n\r\nA kettle watched\r\nboils in its own time.\r\n\r\nShort.\r\n\r\n";

inline LegacyDatafile earlierSayings() {
  LegacyDatafile datafile;
  datafile.description = "Old sayings";
  datafile.cookies = {"A kettle watched|boils in its own time.|", "Short.|"};
  return datafile;
}

// The datafile that TinFill makes of Collection.
inline Bytes referenceDatafile() {
  TempDir dir;
  writeFileText(dir.file("fun.dat"), Collection);
  const ProgramRun run = runProgram(TINFILL_PATH, {"fun"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return readFileBytes(dir.file("FUN.TIN")).value_or(Bytes{});
}

// The text file that UNTIN makes of earlierSayings().
inline Bytes referenceText() {
  TempDir dir;
  writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
  const ProgramRun run = runProgram(UNTIN_PATH, {"old"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return readFileBytes(dir.file("OLD.Dat")).value_or(Bytes{});
}

}  // namespace tin::testing
