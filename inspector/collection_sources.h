// The collections that a command's PATHs name, what each holds, and the draw
// that picks a cookie from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tin::inspector {

// A file names itself. A directory names the datafiles (.TIN) and cookie text
// files (.DAT) directly inside it, in byte order of their names; a text file
// beside a datafile of the same base name (any case) is the datafile's source
// and counts once, as the datafile; NAME.dat beside a file NAME is strfile's
// index of that fortune file and does not count. Reports a directory that cannot be listed
// or holds no collection, and gives false then; the other paths are still
// gathered.
bool gatherCollections(const std::vector<std::string_view>& paths, std::vector<std::string>& names);

struct CollectionSummary {
  std::uint64_t count = 0;  // cookies, numbered as show numbers them
  std::string_view layout;  // "current", "earlier" or "text"
  std::string description;
};

// Reads a datafile's header, or counts a cookie text file's cookies (those
// too long to bake too: show numbers them). Reports a failure, gives false.
bool summarizeCollection(std::string_view name, CollectionSummary& summary);

// splitmix64: the same seed draws the same number in 1..count on every host.
std::uint64_t drawNumber(std::uint64_t seed, std::uint64_t count);
// A second draw from the same seed that does not follow the first.
std::uint64_t nextSeed(std::uint64_t seed);

// The characters a cookie text shows as, line ends not counted: characters of
// UTF-8 where the text is UTF-8, bytes where it is not.
std::uint64_t shownLength(std::string_view cookieText);

// The cookie's lines as show prints them, joined by LF, without the last LF.
void joinShownLines(std::string_view cookieText, std::string& lines);

}  // namespace tin::inspector
