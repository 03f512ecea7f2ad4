// The conversion run of UNTIN: <base>.TIN of the earlier layout in, the cookie
// text file <base>.Dat out.
#pragma once

#include <string_view>

namespace tin::converter {

inline constexpr int ConvertedExitCode = 0;
inline constexpr int ConversionFailedExitCode = 1;
inline constexpr int UsageExitCode = 2;
// What UNTIN says when memory runs out, marked as its own lines are; it then
// ends as on any failure.
inline constexpr std::string_view OutOfMemoryLine = "\xE2\x96\xA0 Not enough memory";

// Runs the whole program after break handling is set up; returns the exit code.
// Keeps no state between calls, so it can run many times in one process.
int runConverter(int argc, char** argv);

}  // namespace tin::converter
