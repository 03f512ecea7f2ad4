// The two arguments that every program on the host answers: --help and --version.
#pragma once

#include <string_view>

namespace tin::baker {

// Shows the usage or the version on standard output when `argument` is exactly
// "--help" or "--version" and returns true; any other argument, "./--help"
// included, names a collection and gives false.
bool answerHelpOrVersion(std::string_view argument);

}  // namespace tin::baker
