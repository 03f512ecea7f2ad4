// Where tincookie looks for collections when a command names none, and where
// it looks up a bare name: the directories of TINCOOKIE_PATH, else the user's
// own directory for them and the installed examples.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tin {

struct CollectionPath {
  std::vector<std::string> directories;  // in the order they are searched
  bool fromEnvironment = false;          // TINCOOKIE_PATH set them
};

// POSIX: TINCOOKIE_PATH (':' between directories), else
// $XDG_DATA_HOME/tincookie (~/.local/share/tincookie) and the examples
// installed with the programs. Windows: TINCOOKIE_PATH (';' between
// directories), else %LOCALAPPDATA%\tincookie and the examples folder beside
// the programs.
CollectionPath collectionPath();

// The variable's name, for messages.
inline constexpr std::string_view CollectionPathVariable = "TINCOOKIE_PATH";

}  // namespace tin
