// The host's current directory, for making a relative path absolute.
#pragma once

#include <optional>
#include <string>

namespace tin {

// The absolute path of the current directory, or nothing when the host cannot
// tell it (the directory was removed, or its path is out of reach).
std::optional<std::string> currentDirectory();

}  // namespace tin
