// The host's command line as the programs take it: split by the host's rules,
// with the wildcards of an unquoted word expanded, as the C runtime's own
// expansion does for console programs. Used inside platform/ on Windows only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tin {

struct CommandWord {
  std::wstring text;
  bool quoted = false;  // some of it stood between double quotes
};

// The words after the program's name, split as CommandLineToArgvW splits them.
std::vector<CommandWord> splitCommandLine(std::wstring_view commandLine);

// A word holding '*' or '?' in its last component, unquoted, becomes the names
// that match it, in name order (letter case ignored), each behind the word's
// directory as typed; "." and ".." never match. A word that matches nothing,
// a quoted word, a literal path's "\\?\" and the request for help "/?" stay
// as they are.
std::vector<std::wstring> expandWildcards(const std::vector<CommandWord>& words);

}  // namespace tin
