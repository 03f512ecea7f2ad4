// The file services the programs call: the fault hook (fault_injection.h), the
// one point where tests make a call fail, in front of the host's own
// (host_file.h). A fault fires before the host is asked, except for a close,
// which lets go of the handle whatever it reports.
#include "platform/file.h"

#include <optional>

#include "platform/fault_injection.h"
#include "platform/host_file.h"

namespace tin {

DosResult openFile(std::string_view path, FileAccess access, File& file, bool inheritable) {
  if (const auto failure = injectedFailure(FileOperation::Open)) return *failure;
  return hostOpenFile(path, access, file, inheritable);
}

DosResult openFileWithMode(std::string_view path, std::uint8_t openMode, File& file) {
  // Counted like any open, a mode the host refuses too, so that the retry
  // count is the same for every refusal.
  if (const auto failure = injectedFailure(FileOperation::Open)) return *failure;
  return hostOpenFileWithMode(path, openMode, file);
}

DosResult createWorkFile(std::string_view path, File& file) {
  if (const auto failure = injectedFailure(FileOperation::Create)) return *failure;
  return hostCreateWorkFile(path, file);
}

DosResult readFile(File& file, void* buffer, std::size_t count, std::size_t& moved) {
  moved = 0;
  if (const auto injected = injectedTransfer(FileOperation::Read, count)) return *injected;
  return hostReadFile(file, buffer, count, moved);
}

namespace {

// A short write where the file takes writes whole moves nothing.
std::optional<DosResult> injectedWrite(const File& file, std::size_t& count) {
  const std::size_t asked = count;
  if (const auto injected = injectedTransfer(FileOperation::Write, count)) return injected;
  if (count != asked && takesWritesWhole(file)) return DosResult::Ok;
  return std::nullopt;
}

}  // namespace

DosResult writeFile(File& file, const void* buffer, std::size_t count, std::size_t& moved) {
  moved = 0;
  if (const auto injected = injectedWrite(file, count)) return *injected;
  return hostWriteFile(file, buffer, count, moved);
}

DosResult writeFileAt(File& file, std::uint64_t position, const void* buffer, std::size_t count,
                      std::size_t& moved) {
  moved = 0;
  if (const auto injected = injectedWrite(file, count)) return *injected;
  return hostWriteFileAt(file, position, buffer, count, moved);
}

DosResult copyFileBytes(File& from, File& to, std::uint64_t count, std::uint64_t& moved) {
  moved = 0;
  // A copy is a read and a write: either side can be made to fail.
  for (const FileOperation side : {FileOperation::Read, FileOperation::Write}) {
    if (const auto injected = injectedTransfer(side, count)) return *injected;
  }
  return hostCopyFileBytes(from, to, count, moved);
}

DosResult seekFile(File& file, std::uint64_t position) {
  if (const auto failure = injectedFailure(FileOperation::Seek)) return *failure;
  return hostSeekFile(file, position);
}

DosResult closeFile(File& file) {
  if (!isOpen(file)) return DosResult::FileNotOpen;
  const std::optional<DosResult> failure = injectedFailure(FileOperation::Close);
  const DosResult closed = hostCloseFile(file);
  return failure.value_or(closed);
}

DosResult eraseFile(std::string_view path) {
  if (const auto failure = injectedFailure(FileOperation::Erase)) return *failure;
  return hostEraseFile(path);
}

}  // namespace tin
