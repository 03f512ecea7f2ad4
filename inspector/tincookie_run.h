// The run of tincookie: one command on one or more collections, output on
// standard output, diagnostics on standard error.
#pragma once

namespace tin::inspector {

inline constexpr int SoundExitCode = 0;
inline constexpr int NotSoundExitCode = 1;  // not there, not sound, or something left out
inline constexpr int UsageErrorExitCode = 2;

// Runs the whole program after break handling is set up; returns the exit code.
// Keeps no state between calls, so it can run many times in one process.
int runTincookie(int argc, char** argv);

}  // namespace tin::inspector
