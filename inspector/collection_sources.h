// The collections that a command's PATHs name, what each holds, and the draw
// that picks a cookie from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspector/collection_kind.h"

namespace tin::inspector {

// A file names itself. A directory names the datafiles (.TIN), cookie text
// files (.DAT) and fortune files directly inside it, in byte order of their
// names; a text file beside a datafile of the same base name (any case) is the
// datafile's source and counts once, as the datafile. A fortune file counts
// where strfile's index of it, NAME.dat, lies beside it (as fortune takes a
// directory); the index itself does not count. Reports a directory that cannot
// be listed or holds no collection, and gives false then; the other paths are
// still gathered.
// No paths: the collections of every directory of the collection path that
// exists; none at all is reported. A bare name that is no file is looked up
// there (resolveCollectionName).
bool gatherCollections(const std::vector<std::string_view>& paths, std::vector<std::string>& names);

// The collections directly in one directory of the collection path, quietly
// (a directory that does not exist holds none); how many were added.
std::size_t gatherFromDirectory(std::string_view directory, std::vector<std::string>& names);

// A name without a directory part that is no file or directory here: the
// first of NAME.TIN, NAME.DAT and the fortune file NAME (any case) in the
// directories of the collection path. Any other name, or one found nowhere,
// as it is.
std::string resolveCollectionName(std::string_view name);

struct CollectionSummary {
  std::uint64_t count = 0;  // cookies, numbered as show numbers them
  std::string_view layout;  // "current", "earlier", "text" or "fortune"
  CollectionKind kind = CollectionKind::CookieText;
  std::string description;
};

// Reads a datafile's header, or counts a cookie text file's cookies (those
// too long to bake too: show numbers them). Reports a failure, gives false.
bool summarizeCollection(std::string_view name, CollectionSummary& summary);

// splitmix64: the same seed draws the same number in 1..count on every host.
std::uint64_t drawNumber(std::uint64_t seed, std::uint64_t count);
// A second draw from the same seed that does not follow the first.
std::uint64_t nextSeed(std::uint64_t seed);

// The characters a cookie shows as, line ends (`lineEnd`: '|' in a cookie
// text, LF in a fortune file's cookie) not counted: characters of UTF-8 where
// the text is UTF-8, bytes where it is not.
std::uint64_t shownLength(std::string_view cookieText, char lineEnd);

// The cookie's lines as show prints them, joined by LF, without the last LF.
void joinShownLines(std::string_view cookieText, char lineEnd, std::string& lines);

}  // namespace tin::inspector
