// How the host spells paths: which characters end a directory or drive part,
// and, on a host with drives, the current drive and each drive's current
// directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tin {

enum class PathSyntax : unsigned char {
  Posix,  // '/' separators, one current directory
  Dos,    // drive letters, '\' separators, a current directory for each drive
};

PathSyntax hostPathSyntax();

// Whether `c` ends a directory (or, where there are drives, a drive) part of a path.
bool isPathSeparator(char c);

// Hosts with drives only: the current drive, upper-case, or nothing when the
// current directory has no drive letter (a network folder, \\server\share).
std::optional<char> currentDrive();
// Hosts with drives only: the current directory of `drive` without the drive
// and its leading '\' ("" at the root), or nothing when there is no such drive.
std::optional<std::string> currentDirectoryOfDrive(char drive);

}  // namespace tin
