// The baking run of TinFill: <base>.DAT in, <base>.TIN out, through the work
// file <base>.$$$.
#pragma once

#include <string_view>

namespace tin::baker {

inline constexpr int BakedExitCode = 0;
inline constexpr int BakingFailedExitCode = 1;
// What TinFill says when memory runs out; it then ends as on any failure.
inline constexpr std::string_view OutOfMemoryLine = "Not enough memory";

// Runs the whole program after break handling is set up; returns the exit code.
int runBaker(int argc, char** argv);

}  // namespace tin::baker
