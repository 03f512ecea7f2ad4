// The real tincookie, TinFill and UNTIN run in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace tin::testing {

class TincookieTest : public ::testing::Test {
 protected:
  ProgramRun tincookie(const std::vector<std::string>& arguments) {
    ProgramOptions options;
    options.workingDirectory = dir.path();
    // These commands write a collection's bytes; check, --help and --version
    // write console lines.
    const std::vector<std::string> dataCommands = {"show", "find", "text", "import", "export"};
    options.outputIsData = !arguments.empty() && std::find(dataCommands.begin(), dataCommands.end(),
                                                           arguments.front()) != dataCommands.end();
    return runProgram(TINCOOKIE_PATH, arguments, options);
  }
  // Bakes `text` as fun.dat into FUN.TIN and returns the datafile's bytes.
  Bytes bake(const std::string& text) {
    writeFileText(dir.file("fun.dat"), text);
    ProgramOptions options;
    options.workingDirectory = dir.path();
    const ProgramRun run = runProgram(TINFILL_PATH, {"fun"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readFileBytes(dir.file("FUN.TIN")).value_or(Bytes{});
  }

  TempDir dir;
};

}  // namespace tin::testing
