// Checks that a cookie datafile of either layout is whole: its header, its
// index against the file's size, and for the current layout the bodies back to
// back up to the file's end. Works on the header bytes, the index bytes handed
// in front to back, and the file's size: it reads no body and knows no file,
// so a hostile file can make it neither read outside what it was given nor
// loop longer than the index that is really there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/datafile.h"

namespace tin {

struct DatafileCheck {
  std::vector<std::string> problems;  // one line each, in the order found
  CookieHeader header;
  Layout layout = Layout::Earlier;
  std::uint64_t fileSize = 0;
  bool headerWhole = false;

  // The walk through the index.
  std::uint64_t entriesWanted = 0;  // entries the header calls for (current: with the trailing one)
  std::uint64_t entriesPresent = 0;  // of those, the ones that lie whole in the file
  std::uint64_t entriesChecked = 0;
  std::uint64_t nextOffset = 0;  // where the next body should start (current layout)
  std::uint64_t bodiesBeyondEnd = 0;
  std::uint64_t firstBodyBeyondEnd = 0;  // 1-based cookie number
  std::uint64_t firstBodyEnd = 0;
  std::uint64_t gaps = 0;
  std::uint64_t firstGap = 0;  // 1-based cookie number
  std::uint64_t firstGapOffset = 0;
  std::uint64_t firstGapExpected = 0;
  std::uint64_t trailingOffset = 0;
  std::uint16_t trailingLength = 0;
};

// The file's first bytes (up to HeaderSize of them; fewer when the file is
// shorter) and its size. Header problems are found here.
void startDatafileCheck(DatafileCheck& check, const std::uint8_t* headerBytes, std::size_t count,
                        std::uint64_t fileSize);
// How many index bytes, from offset HeaderSize on, the check wants: the index
// the header calls for, as far as it lies whole in the file.
std::uint64_t indexBytesWanted(const DatafileCheck& check);
// The next index bytes, whole entries only, front to back.
void checkIndexBytes(DatafileCheck& check, const std::uint8_t* bytes, std::size_t count);
// Adds the problems that need the whole index.
void finishDatafileCheck(DatafileCheck& check);

// What is wrong with cookie `number` (1-based), whose body is `cookieText`
// at `offset` in the data area, for a trip through text: its body lies
// inside the header or the index (such a body is header and index bytes, not
// a cookie), or the trip changes it. `damage` tells a body that no sound
// datafile holds (see isDamage) from one that merely changes.
struct CookieProblem {
  bool damage = false;
  std::string text;  // "cookie N lies inside its header or index", "cookie N holds a Ctrl-Z"
};
std::optional<CookieProblem> cookieProblem(const CookieHeader& header, std::uint64_t number,
                                           std::uint32_t offset, std::string_view cookieText);
// What keeps the description from coming back through text: a Ctrl-Z, which
// would end the text file there, or a CR or LF, which would end its line and
// make the rest a cookie. Empty when it comes back whole.
std::string descriptionDamage(const CookieHeader& header);
// The description as far as text can carry it: up to its first Ctrl-Z, CR or LF.
std::string_view descriptionTextPart(const CookieHeader& header);
// Whether the body lies, wholly or partly, inside the header or the index.
bool liesInsideIndex(const CookieHeader& header, std::uint32_t offset);

}  // namespace tin
