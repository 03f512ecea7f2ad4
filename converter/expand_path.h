// From the argument as typed to a full path, in one of two syntaxes:
// - DOS: drive letter, '\' separators, a current directory for each drive;
//   a network path (\\server\share\...) stands on its own, its share its root;
// - POSIX: '/' separators, no drive, one current directory.
// Both make the path absolute, upper-case the letters a-z and fold "." and ".."
// components (".." at the root is dropped). Nothing else is changed or tested:
// doubled or trailing separators stay, the path need not exist.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tin::converter {

// What the system tells about its drives.
struct DosDrives {
  // Nothing when the current directory has no drive letter (a network folder).
  std::optional<char> currentDrive = 'C';
  // Without a current drive: the current directory as the host holds it
  // ("\\SERVER\SHARE\DIR"); empty when the host cannot tell it.
  std::string currentFolder;
  // The current directory of a drive, without drive and leading '\' ("" for the
  // root); nothing when the system cannot tell (a drive that does not exist).
  std::function<std::optional<std::string>(char drive)> currentDirectory;
};

// A network path (\\server\share\...) is absolute: "." and ".." fold within its
// share. A path the host takes literally (\\?\..., \\.\...) is only upper-cased.
// A name relative to a drive-less current directory is looked up there, never
// on another drive.
std::string expandDosPath(std::string_view argument, const DosDrives& drives);

struct ExpandedPath {
  std::string shown;   // upper-cased: what the messages show
  std::string lookup;  // the same path as the user and the host spell it
};

// `currentDirectory` is absolute. When the host cannot tell it, the root stands
// in for the shown spelling, and the lookup spelling is the argument as typed.
ExpandedPath expandPosixPath(std::string_view argument,
                             const std::optional<std::string>& currentDirectory);

}  // namespace tin::converter
