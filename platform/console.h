// Console lines: ordinary lines to standard output, failure lines to standard
// error. A line is cut at 255 characters and ended as the host ends console
// lines (LF; CR LF on Windows). A console that cannot be written is ignored:
// the run's files are what matter.
#pragma once

#include <string_view>

namespace tin {

inline constexpr std::size_t ConsoleLineCapacity = 255;

// The end of a console line on this host, for a command that writes its
// lines through its own output so that a failed write is noticed.
std::string_view consoleLineEnd();

void showLine(std::string_view text);
void showFailure(std::string_view text);

}  // namespace tin
