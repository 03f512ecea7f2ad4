#include "converter/expand_path.h"

#include "formats/short_string.h"

namespace tin::converter {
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

bool isLiteralPath(std::string_view path) {
  return path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\");
}

bool isNetworkPath(std::string_view path) { return path.starts_with("\\\\"); }

std::string upperCased(std::string_view text) {
  std::string upper;
  upper.reserve(text.size());
  for (const char c : text) upper += upperCaseAscii(c);
  return upper;
}

// \\SERVER\SHARE\...: the server and share are the root that ".." never leaves.
std::string expandNetworkPath(std::string_view path) {
  if (isLiteralPath(path)) return upperCased(path);
  const std::size_t serverEnd = path.find('\\', 2);
  if (serverEnd == std::string_view::npos) return upperCased(path);  // a server alone
  const std::size_t rootEnd = path.find('\\', serverEnd + 1);
  // A share alone is its root folder, as "C:" is the drive's current one.
  if (rootEnd == std::string_view::npos) return upperCased(path) + '\\';
  std::string expanded =
      upperCased(path.substr(0, rootEnd)) + foldPath(path.substr(rootEnd), '\\', true);
  if (expanded.size() == rootEnd) expanded += '\\';
  return expanded;
}

// The current directory has no drive: names go where the host looks them up.
std::string expandInFolder(std::string_view argument, const std::string& folder) {
  // Without the folder the host's own look-up of the name as typed is the one left.
  if (folder.empty()) return upperCased(argument);
  if (!isNetworkPath(folder) || isLiteralPath(folder)) {
    return upperCased(folder + (argument.starts_with('\\') ? "" : "\\") + std::string(argument));
  }
  std::string path = folder;
  if (argument.starts_with('\\')) {
    // "\name" is the root of the folder's share.
    const std::size_t serverEnd = folder.find('\\', 2);
    const std::size_t shareEnd =
        serverEnd == std::string::npos ? std::string::npos : folder.find('\\', serverEnd + 1);
    path = folder.substr(0, shareEnd);
  } else if (!path.ends_with('\\')) {
    path += '\\';
  }
  path += argument;
  return expandNetworkPath(path);
}

}  // namespace

std::string expandDosPath(std::string_view argument, const DosDrives& drives) {
  if (isNetworkPath(argument)) return expandNetworkPath(argument);
  const bool driveGiven = argument.size() >= 2 && argument[1] == ':';
  if (!driveGiven && !drives.currentDrive) return expandInFolder(argument, drives.currentFolder);
  char drive = drives.currentDrive.value_or('C');
  std::string_view rest = argument;
  if (driveGiven) {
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

}  // namespace tin::converter
