// What kind of collection a file is: by its name where the name says (.TIN a
// datafile, .DAT a cookie text file), else by its bytes as fortune takes a
// file: a fortune file when strfile's index lies beside it or a line of only
// '%' is in it. strfile's index itself, and a file with binary data in it, are
// no collection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tin::inspector {

enum class CollectionKind : std::uint8_t { Datafile, CookieText, Fortune, Refused };

struct KindOfCollection {
  CollectionKind kind = CollectionKind::CookieText;
  std::string refusal;  // Refused: why, as a diagnostic's text
};

// A file that cannot be opened is taken by its name, for the open that
// follows to report.
KindOfCollection collectionKind(std::string_view name);

// Where strfile puts the index of the fortune file `name`.
std::string strfileIndexName(std::string_view name);

// Whether the file `name` begins as strfile's index does.
bool holdsStrfileIndex(std::string_view name);

}  // namespace tin::inspector
