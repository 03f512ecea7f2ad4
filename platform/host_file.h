// The file services as each host makes them, without the fault hook: file.cpp
// puts the hook in front of each, so that the host files only make the calls.
// Inside platform/ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_result.h"
#include "platform/file.h"

namespace tin {

DosResult hostOpenFile(std::string_view path, FileAccess access, File& file, bool inheritable);
DosResult hostOpenFileWithMode(std::string_view path, std::uint8_t openMode, File& file);
DosResult hostCreateWorkFile(std::string_view path, File& file);
DosResult hostReadFile(File& file, void* buffer, std::size_t count, std::size_t& moved);
DosResult hostWriteFile(File& file, const void* buffer, std::size_t count, std::size_t& moved);
DosResult hostWriteFileAt(File& file, std::uint64_t position, const void* buffer, std::size_t count,
                          std::size_t& moved);
// Whether a write to the file lands whole or not at all (a Windows console,
// which takes characters): a short write moves nothing there.
bool takesWritesWhole(const File& file);
DosResult hostCopyFileBytes(File& from, File& to, std::uint64_t count, std::uint64_t& moved);
DosResult hostSeekFile(File& file, std::uint64_t position);
// Closes an open file; its handle is gone whatever the host reports.
DosResult hostCloseFile(File& file);
DosResult hostEraseFile(std::string_view path);

}  // namespace tin
