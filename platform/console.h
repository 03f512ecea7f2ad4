// Console lines: ordinary lines to standard output, failure lines to standard
// error. A line is cut at 255 characters and ended with LF. A console that
// cannot be written is ignored: the run's files are what matter.
#pragma once

#include <string_view>

namespace tin {

inline constexpr std::size_t ConsoleLineCapacity = 255;

void showLine(std::string_view text);
void showFailure(std::string_view text);

}  // namespace tin
