// The two arguments that every program on the host answers: --help and --version.
#pragma once

#include <span>
#include <string_view>

namespace tin {

// Shows `usage` or `version` on standard output when `argument` is exactly
// "--help" (or the host's own request for help) or "--version" and returns true; any other
// argument, "./--help" included, is the program's own and gives false.
bool answerStandardOption(std::string_view argument, std::span<const std::string_view> usage,
                          std::string_view version);

}  // namespace tin
