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

// For a reader of single cookies: why the header does not let any cookie be
// read (an unfinished file, a data area inside the index), or nothing.
std::optional<std::string> unreadableHeader(const CookieHeader& header);

}  // namespace tin
