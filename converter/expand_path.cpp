#include "converter/expand_path.h"

#include "formats/short_string.h"

namespace tin {
namespace {

// Rewrites `path` in one pass from left to right. Each time a separator or the
// end is reached, the component just finished is looked at: "." goes with the
// separator before it; ".." goes with the separator before it and the whole
// component before that, except directly behind the root, where only ".." and
// its separator go. Everything in front of the first separator (a drive) is
// never a component.
std::string foldPath(std::string_view path, char separator, bool upperCase) {
  std::string folded;
  folded.reserve(path.size() + 1);
  for (std::size_t i = 0; i <= path.size(); ++i) {
    const bool atEnd = i == path.size();
    if (!atEnd && path[i] != separator) {
      folded += upperCase ? upperCaseAscii(path[i]) : path[i];
      continue;
    }
    const std::size_t componentSeparator = folded.rfind(separator);
    if (componentSeparator != std::string::npos) {
      const std::string_view component = std::string_view(folded).substr(componentSeparator + 1);
      if (component == ".") {
        folded.resize(componentSeparator);
      } else if (component == "..") {
        folded.resize(componentSeparator);
        const std::size_t parentSeparator = folded.rfind(separator);
        if (parentSeparator != std::string::npos) folded.resize(parentSeparator);
      }
    }
    if (!atEnd) folded += separator;
  }
  return folded;
}

}  // namespace

std::string expandDosPath(std::string_view argument, const DosDrives& drives) {
  char drive = drives.currentDrive;
  std::string_view rest = argument;
  if (argument.size() >= 2 && argument[1] == ':') {
    drive = upperCaseAscii(argument[0]);
    rest = argument.substr(2);
  }
  std::string path{drive, ':'};
  if (rest.empty() || rest.front() != '\\') {
    path += '\\';
    const std::optional<std::string> directory =
        drives.currentDirectory ? drives.currentDirectory(drive) : std::nullopt;
    if (directory && !directory->empty()) {
      path += *directory;
      path += '\\';
    }
  }
  path += rest;
  // The drive and ':' are never folded, even when the drive is the separator '\' itself.
  std::string folded = path.substr(0, 2) + foldPath(std::string_view(path).substr(2), '\\', true);
  if (folded.back() == ':') folded += '\\';
  return folded;
}

ExpandedPath expandPosixPath(std::string_view argument,
                             const std::optional<std::string>& currentDirectory) {
  std::string path;
  if (argument.empty() || argument.front() != '/') {
    path = '/';
    if (currentDirectory) {
      const std::size_t start = currentDirectory->find_first_not_of('/');
      if (start != std::string::npos) {
        path += currentDirectory->substr(start);
        path += '/';
      }
    }
  }
  path += argument;
  ExpandedPath expanded{foldPath(path, '/', true), foldPath(path, '/', false)};
  if (expanded.shown.empty()) expanded = {"/", "/"};
  // Without a current directory to put in front, the root would stand in and
  // the files would be looked for there: the host resolves the name as typed
  // against the directory it holds, which fails where that is gone.
  if (!currentDirectory && (argument.empty() || argument.front() != '/')) {
    expanded.lookup = std::string(argument);
  }
  return expanded;
}

}  // namespace tin
