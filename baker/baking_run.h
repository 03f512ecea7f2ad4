// The baking run of TinFill: <base>.DAT in, <base>.TIN out, through the work
// file <base>.$$$.
#pragma once

namespace tin {

inline constexpr int BakedExitCode = 0;
inline constexpr int BakingFailedExitCode = 1;

// Runs the whole program after break handling is set up; returns the exit code.
int runBaker(int argc, char** argv);

}  // namespace tin
