#include "converter/shared_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tin::converter {
namespace {

void forgetReadAhead(SharedFile& file) {
  file.readAhead.forget();
  file.position = 0;
  file.hostPosition = 0;
  file.hostPositionKnown = false;
}

// Reads at the wanted position straight from the host.
DosResult readFromHost(SharedFile& file, std::uint8_t* into, std::size_t count,
                       std::size_t& moved) {
  moved = 0;
  if (!file.hostPositionKnown || file.hostPosition != file.position) {
    const DosResult sought = seekFile(file.blockFile.file, file.position);
    if (sought != DosResult::Ok) {
      file.hostPositionKnown = false;
      return sought;
    }
  }
  DosResult result = readFile(file.blockFile.file, into, count, moved);
  if (result == DosResult::Ok && moved < count) {
    // Short only at the end of the file; short before it is a read that failed
    // without saying so, and must not pass for a datafile that ends there.
    std::uint64_t size = 0;
    if (fileSize(file.blockFile.file, size) == DosResult::Ok && file.position + moved < size) {
      result = DosResult::GeneralFailure;
    }
  }
  if (result != DosResult::Ok) {
    // Where a failed read leaves the handle is not known: move it before the next one.
    file.hostPositionKnown = false;
    moved = 0;
    return result;
  }
  file.hostPosition = file.position + moved;
  file.hostPositionKnown = true;
  return DosResult::Ok;
}

DosResult readBytes(SharedFile& file, std::uint8_t* into, std::size_t count, std::size_t& moved) {
  if (count >= SharedReadBufferSize) return readFromHost(file, into, count, moved);
  const std::uint8_t* bytes = file.readAhead.held(file.position, count);
  moved = count;
  if (bytes == nullptr) {
    ReadWindow& window = file.readAhead.refill(file.position, count);
    const DosResult result = readFromHost(file, window.bytes.get(), window.readSize, window.filled);
    if (result != DosResult::Ok) return result;
    bytes = window.bytes.get();
    moved = std::min(count, window.filled);
  }
  std::memcpy(into, bytes, moved);
  return DosResult::Ok;
}

}  // namespace

void openShared(SharedFile& file, std::string_view name, std::uint16_t recordSize,
                std::uint8_t openMode) {
  // The host takes the whole name: a cut name would open some other file.
  const std::string boundName(name);
  file.openMode = openMode;
  file.recordSize = recordSize;
  forgetReadAhead(file);
  DosResult result = DosResult::Ok;
  std::uint8_t attempts = 0;
  do {
    ++attempts;
    file.blockFile = BlockFile{File{}, boundName, recordSize};
    result = openFileWithMode(boundName, openMode, file.blockFile.file);
  } while (result != DosResult::Ok && attempts <= OpenRetries);
  file.lastResult = resultCode(result);
  file.isOpen = result == DosResult::Ok;
  // A fresh handle stands at byte 0: the first read needs no move (nor does a
  // file that cannot move, such as a pipe).
  file.hostPositionKnown = file.isOpen;
}

void openSharedReadingIfRefused(SharedFile& file, std::string_view name, std::uint16_t recordSize,
                                std::uint8_t openMode) {
  constexpr std::uint8_t AccessBits = 0x07;
  openShared(file, name, recordSize, openMode);
  // Another program's open that shares reading but not writing refuses the
  // write access alone: the most common kind of reader.
  const bool refused = file.lastResult == resultCode(DosResult::AccessDenied) ||
                       file.lastResult == resultCode(DosResult::WriteProtected) ||
                       file.lastResult == resultCode(DosResult::SharingViolation);
  if (file.isOpen || !refused || (openMode & AccessBits) == 0) return;
  openShared(file, name, recordSize, static_cast<std::uint8_t>(openMode & ~AccessBits));
}

void closeShared(SharedFile& file) {
  if (!file.isOpen) return;
  file.lastResult = resultCode(closeFile(file.blockFile.file));
  file.isOpen = false;
  forgetReadAhead(file);
}

void readShared(SharedFile& file, void* buffer, std::uint16_t& count) {
  static_assert(SharedReadBufferSize > UINT16_MAX, "one-byte records always fit a window");
  if (!file.isOpen) {
    count = 0;
    file.lastResult = resultCode(DosResult::FileNotOpen);
    return;
  }
  if (count == 0) {
    file.lastResult = resultCode(DosResult::Ok);
    return;
  }
  // Computed wide: the caller's buffer holds count * recordSize bytes.
  const std::size_t wanted = std::size_t{count} * file.recordSize;
  std::size_t moved = 0;
  const DosResult result = readBytes(file, static_cast<std::uint8_t*>(buffer), wanted, moved);
  if (result != DosResult::Ok) {
    count = 0;
    file.lastResult = resultCode(result);
    return;
  }
  file.position += moved;
  // Records of one byte, the usual case, spare a division on every read.
  count = static_cast<std::uint16_t>(file.recordSize == 1 ? moved : moved / file.recordSize);
  file.lastResult = resultCode(DosResult::Ok);
}

void seekShared(SharedFile& file, std::int64_t position) {
  if (!file.isOpen) {
    file.lastResult = resultCode(DosResult::FileNotOpen);
    return;
  }
  if (position < 0) {
    // The host refuses a position before the start as an invalid argument.
    file.lastResult = resultCode(DosResult::InvalidAccessCode);
    return;
  }
  // The host is moved by the next read that needs it: a seek within the
  // read-ahead costs no call.
  file.position = static_cast<std::uint64_t>(position) * file.recordSize;
  file.lastResult = resultCode(DosResult::Ok);
}

}  // namespace tin::converter
