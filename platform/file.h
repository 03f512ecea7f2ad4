// File services of the host, shaped after the DOS services the programs were
// designed for: every call returns a DosResult, block transfers report the bytes
// they moved, and names are looked up without regard to letter case (see
// name_lookup.h). A file without its owner-write bit is read-only: opening it
// for writing, emptying it or erasing it is refused with AccessDenied, for every
// user, unless this process created it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_result.h"

namespace tin {

enum class FileAccess : std::uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// An open file; closes itself when it goes out of scope without closeFile.
struct File {
  int descriptor = -1;
  // Set for a file that will be synced once whole: where the host can, its
  // bytes are handed to the disk while it is still being written, so that the
  // sync waits for less (POSIX; Windows has no such hint and ignores it).
  bool writeBehind = false;
  std::uint64_t unsubmitted = 0;  // bytes written since they were last handed on

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();
};

inline bool isOpen(const File& file) { return file.descriptor >= 0; }

// What an open file is: a datafile or a text file is a regular file; the
// others are streams that anyone may put under a name.
enum class FileKind : std::uint8_t { Regular, Fifo, Device, Socket };

// Opens an existing file. `inheritable` keeps the handle across exec. Every
// part of the name is reached by the host's link rule (POSIX: a symbolic link
// is followed only when it belongs to the user running the program, or when
// the directory that holds it can be written by nobody else: neither group-
// nor world-writable, and owned by that user or by root); a refused link gives
// AccessDenied. A FIFO waits for its other end, as the host's own open does.
DosResult openFile(std::string_view path, FileAccess access, File& file, bool inheritable = false);
// Opens an existing file with a DOS open-mode byte: access in bits 0-2 (0 read,
// 1 write, 2 read-write, anything else InvalidAccessCode), sharing in bits 4-6
// (host share flags where the host has sharing modes; accepted and ignored where
// it has none), bit 7 = not inherited. A FIFO is opened without waiting for
// its other end, so that the caller can ask what it opened (fileKind).
DosResult openFileWithMode(std::string_view path, std::uint8_t openMode, File& file);
DosResult fileKind(File& file, FileKind& kind);
// Creates a work file that belongs to this run alone: exclusively, never
// through a link, readable and writable by its owner only. A file already
// under the name (a work file an earlier run left) is emptied and used only
// when it is a regular file of this user's, with no other name, reached
// without a link; anything else is refused with AccessDenied and left as it
// is. Until keepWorkFile, a break or an ending signal erases it, and so does
// a failure of this call after the file was created.
DosResult createWorkFile(std::string_view path, File& file);
// The work file holds what it must: from here on a break leaves it in place.
void keepWorkFile();
// Creates a file for this run's own scratch data, open for reading and
// writing, in the host's place for temporary files (POSIX: TMPDIR when it is
// an absolute path, else /tmp), private to its owner and gone once closed,
// whatever ends the run: unnamed where the file system allows, else created
// under a fresh name and erased at once.
DosResult createScratchFile(File& file);

// Reads up to `count` bytes; fewer only at the end of the file or on failure.
DosResult readFile(File& file, void* buffer, std::size_t count, std::size_t& moved);
// Writes `count` bytes; `moved` tells how many landed.
DosResult writeFile(File& file, const void* buffer, std::size_t count, std::size_t& moved);
// Writes `count` bytes at `position`, whatever the current position; where the
// current position stands afterwards is unspecified.
DosResult writeFileAt(File& file, std::uint64_t position, const void* buffer, std::size_t count,
                      std::size_t& moved);
// Copies `count` bytes from the current position of `from` to the current
// position of `to`, inside the host where it can. `moved` tells how many bytes
// landed; fewer than `count` without a failure means `from` ended first.
DosResult copyFileBytes(File& from, File& to, std::uint64_t count, std::uint64_t& moved);
DosResult seekFile(File& file, std::uint64_t position);
DosResult filePosition(File& file, std::uint64_t& position);
DosResult fileSize(File& file, std::uint64_t& size);
// Closes the file; closing a file that is not open gives FileNotOpen.
DosResult closeFile(File& file);
DosResult eraseFile(std::string_view path);

}  // namespace tin
