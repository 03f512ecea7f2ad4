// What a program needs of its process: break handling and its argument.
#pragma once

#include <string_view>

namespace tin {

inline constexpr int BreakExitCode = 255;

// Ctrl-C ends the program at once with "^C" on standard error and exit code 255,
// leaving files as they are. A file-size limit and a closed console pipe become
// failed writes instead of signals that kill the program.
void installBreakHandling();

// The first argument, or an empty text when there is none.
std::string_view firstArgument(int argc, char** argv);

}  // namespace tin
