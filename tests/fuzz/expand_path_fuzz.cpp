// Path expansion in both syntaxes, with any argument and any current
// directory the host could report: the result is absolute (drive, ':' and '\',
// or '/'), holds no "." or ".." component, and expanding it again changes
// nothing. The POSIX form's host spelling differs from the shown one only in
// letter case, and its base name is cut at the last component's first '.'.
//
// Input: a flags byte (bit 0: DOS syntax; bit 1: the host cannot tell the
// current directory), the current drive, a length byte and the bytes from which
// the current directory's components are made, then the argument.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/expand_path.h"
#include "formats/short_string.h"
#include "fuzz_support.h"
#include "platform/base_name.h"

namespace {

using namespace tin;
using namespace tin::converter;
using namespace tin::fuzzing;

// A directory as a host reports it: no empty, "." or ".." components.
std::string canonicalDirectory(std::string_view bytes, char separator) {
  std::string directory;
  std::string component;
  auto finish = [&] {
    if (!component.empty() && component != "." && component != "..") {
      if (!directory.empty()) directory += separator;
      directory += component;
    }
    component.clear();
  };
  for (const char c : bytes) {
    if (c == '/' || c == '\\' || c == '\0') {
      finish();
    } else {
      component += c;
    }
  }
  finish();
  return directory;
}

void requireNoDotComponents(std::string_view path, char separator) {
  while (!path.empty()) {
    const std::size_t end = std::min(path.find(separator), path.size());
    const std::string_view component = path.substr(0, end);
    require(component != "." && component != "..", "a '.' or '..' component is left");
    path.remove_prefix(std::min(end + 1, path.size()));
  }
}

void checkDos(std::string_view argument, char currentDrive,
              const std::optional<std::string>& directory) {
  DosDrives drives;
  drives.currentDrive = currentDrive;
  drives.currentDirectory = [&](char drive) -> std::optional<std::string> {
    if (drive < 'A' || drive > 'Z') return std::nullopt;  // no such drive
    return directory;
  };
  const std::string expanded = expandDosPath(argument, drives);
  require(expandDosPath(expanded, drives) == expanded, "expanding a DOS path again changes it");
  // A network path stands on its own, its share the root.
  if (argument.starts_with("\\\\")) {
    require(expanded.starts_with("\\\\"), "a network path lost its server");
    return;
  }
  require(expanded.size() >= 3 && expanded[1] == ':' && expanded[2] == '\\',
          "a DOS path without drive, ':' and '\\'");
  const bool driveGiven = argument.size() >= 2 && argument[1] == ':';
  require(expanded[0] == (driveGiven ? upperCaseAscii(argument[0]) : currentDrive),
          "a DOS path on the wrong drive");
  requireNoDotComponents(std::string_view(expanded).substr(3), '\\');
}

void checkPosix(std::string_view argument, const std::optional<std::string>& directory) {
  const ExpandedPath expanded = expandPosixPath(argument, directory);
  require(expanded.shown.starts_with('/'), "a POSIX path that does not start with '/'");
  requireNoDotComponents(expanded.shown, '/');
  // Without a current directory a relative name is left for the host to resolve as typed.
  const bool leftToTheHost = !directory && !argument.starts_with('/');
  if (leftToTheHost) {
    require(expanded.lookup == argument, "a relative name changed without a current directory");
  } else {
    require(expanded.lookup.size() == expanded.shown.size(), "host and shown spelling differ");
    for (std::size_t i = 0; i < expanded.shown.size(); ++i) {
      require(upperCaseAscii(expanded.lookup[i]) == expanded.shown[i],
              "host and shown spelling differ beyond letter case");
    }
    const ExpandedPath again = expandPosixPath(expanded.lookup, directory);
    require(again.lookup == expanded.lookup && again.shown == expanded.shown,
            "expanding a POSIX path again changes it");
  }

  // The base name: the path cut before the last '.' of its last component (".."
  // whole); the host spelling keeps its own directories, the last component as shown.
  const BaseName base = cutExtension(expanded.shown, expanded.lookup);
  const std::size_t componentStart = expanded.shown.rfind('/') + 1;
  const std::string_view component = std::string_view(expanded.shown).substr(componentStart);
  const std::size_t dot = component == ".." ? 0 : component.rfind('.');
  const std::string kept(component.substr(0, dot));
  require(base.shown == expanded.shown.substr(0, componentStart) + kept,
          "the base name is not the path up to its last component's last '.'");
  const std::size_t lookupStart = expanded.lookup.rfind('/') + 1;  // 0 without a '/'
  require(base.lookup == expanded.lookup.substr(0, lookupStart) + kept,
          "the base name's host spelling is wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputCursor input{data, size};
  const std::uint8_t flags = takeByte(input);
  const bool dosSyntax = (flags & 1) != 0;
  const bool directoryUnknown = (flags & 2) != 0;
  const char currentDrive = static_cast<char>('A' + takeByte(input) % 26);
  const std::string_view directoryBytes = takeBytes(input, takeByte(input));
  std::string_view argument = takeBytes(input, input.left);
  // A command-line argument never holds a NUL.
  argument = argument.substr(0, std::min(argument.find('\0'), argument.size()));

  if (dosSyntax) {
    std::optional<std::string> directory;
    if (!directoryUnknown) directory = canonicalDirectory(directoryBytes, '\\');
    checkDos(argument, currentDrive, directory);
  } else {
    std::optional<std::string> directory;
    if (!directoryUnknown) directory = "/" + canonicalDirectory(directoryBytes, '/');
    checkPosix(argument, directory);
  }
  return 0;
}
