// The converter's access to its datafile: one existing file opened with a DOS
// open-mode byte, a refused open retried a fixed number of times, and the
// result code of every operation kept in the record. No operation prints or
// stops anything; the caller looks at lastResult, isOpen and the returned count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/read_ahead.h"
#include "platform/dos_result.h"
#include "platform/file.h"

namespace tin::converter {

// Further attempts after a refused first open: at most 1 + OpenRetries opens.
inline constexpr std::uint8_t OpenRetries = 3;

// Host-side read-ahead behind readShared/seekShared (see formats/read_ahead.h).
// Callers only ever see the bytes, counts and results an unbuffered file would
// give them.
inline constexpr std::size_t SharedReadBufferSize = 64 * 1024;
inline constexpr std::size_t SharedReadWindows = 4;

// The block-access file: the handle, the name it is bound to and the record size
// that scales counts and positions.
struct BlockFile {
  File file;
  std::string name;
  std::uint16_t recordSize = 1;
};

struct SharedFile {
  BlockFile blockFile;
  std::uint16_t lastResult = 0;  // a DosResult code: 0 for success
  std::uint16_t recordSize = 1;
  std::uint8_t openMode = 0;
  bool isOpen = false;

  // A window for each stream of reads (the index, the bodies, and a few more
  // for bodies that lie in more than one place).
  ReadAhead readAhead{SharedReadWindows, SharedReadBufferSize};
  std::uint64_t position = 0;      // where the next readShared starts, in bytes
  std::uint64_t hostPosition = 0;  // where the host's handle stands
  bool hostPositionKnown = false;
};

inline std::uint16_t resultCode(DosResult result) { return static_cast<std::uint16_t>(result); }

// Opens the existing file `name` (never creates one). Open mode: access in bits
// 0-2, sharing in bits 4-6 (enforced where the host has sharing modes), bit 7 = not inherited.
// REQUIRES: the file is not open; recordSize >= 1.
void openShared(SharedFile& file, std::string_view name, std::uint16_t recordSize,
                std::uint8_t openMode);
// As openShared; where the host refuses the access asked for (a read-only
// file, a read-only file system, another owner's file, another program's open
// that does not share writing), opens the file again
// for reading only, with the same sharing and the same retries.
void openSharedReadingIfRefused(SharedFile& file, std::string_view name, std::uint16_t recordSize,
                                std::uint8_t openMode);
// Closes the file when it is open; otherwise changes nothing, lastResult included.
void closeShared(SharedFile& file);
// Reads up to `count` records into `buffer` (room for count * recordSize bytes)
// and sets `count` to the whole records read. A short read at the end of the
// file is no failure; buffer bytes behind what was read stay as they were.
void readShared(SharedFile& file, void* buffer, std::uint16_t& count);
// Moves to record `position`; a position at or beyond the end is accepted.
void seekShared(SharedFile& file, std::int64_t position);

}  // namespace tin::converter
