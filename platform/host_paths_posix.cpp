#include "platform/host_paths.h"

namespace tin {

PathSyntax hostPathSyntax() { return PathSyntax::Posix; }

bool isPathSeparator(char c) { return c == '/'; }

// No drives here: the root stands for the one drive there is.
std::optional<char> currentDrive() { return 'C'; }

std::optional<std::string> currentDirectoryOfDrive(char) { return std::nullopt; }

}  // namespace tin
