// The file services on Windows (file.cpp puts the fault hook in front of them,
// with the same operation kinds as on POSIX, so the fault matrix drives both
// hosts alike).
//
// A File keeps its HANDLE in the int of the record: Windows keeps handles
// within 32 bits (so that 32- and 64-bit processes can share them), and an
// open handle is never negative.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/console_text_windows.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_file.h"
#include "platform/pending_temporary.h"
#include "platform/wide_text_windows.h"

namespace tin {
namespace {

// One host call moves at most this much, well inside a DWORD.
constexpr std::size_t MaxTransfer = 64u << 20;

HANDLE handleOf(const File& file) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file.descriptor));
}

void adopt(File& file, HANDLE handle) {
  file.descriptor = static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

DosResult lastResult() { return dosResultFromErrno(static_cast<int>(GetLastError())); }

// DOS sharing modes (bits 4-6 of an open-mode byte) as share flags. The
// compatibility mode has no host form: a writer denies other writers and a
// reader denies no one, the nearest to how DOS let compatibility opens meet.
enum class Sharing : std::uint8_t { Compatibility, DenyAll, DenyWrite, DenyRead, DenyNone };

DWORD shareFlags(Sharing sharing, bool writing) {
  switch (sharing) {
    case Sharing::DenyAll:
      return 0;
    case Sharing::DenyWrite:
      return FILE_SHARE_READ;
    case Sharing::DenyRead:
      return FILE_SHARE_WRITE;
    case Sharing::DenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case Sharing::Compatibility:
      break;
  }
  return writing ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
}

DWORD desiredAccess(FileAccess access) {
  switch (access) {
    case FileAccess::Read:
      return GENERIC_READ;
    case FileAccess::Write:
      return GENERIC_WRITE;
    case FileAccess::ReadWrite:
      break;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

// The DOS rules, checked on the opened handle: no directory in a file's place,
// and no writing to a file with the read-only attribute. The layer checks the
// attribute itself because Wine run by an administrator would let the write through.
DosResult refuseByRules(HANDLE handle, bool writing) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return DosResult::Ok;  // a device, a pipe
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return DosResult::AccessDenied;
  if (writing && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) return DosResult::AccessDenied;
  return DosResult::Ok;
}

DosResult openHostFile(std::string_view path, FileAccess access, Sharing sharing, bool inheritable,
                       File& file) {
  file = File{};  // a reused record lets go of its old handle
  const bool writing = access != FileAccess::Read;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, inheritable};
  const std::wstring wide = hostNameFromUtf8(path);
  const HANDLE handle =
      CreateFileW(wide.c_str(), desiredAccess(access), shareFlags(sharing, writing), &attributes,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastResult();
  const DosResult refused = refuseByRules(handle, writing);
  if (refused != DosResult::Ok) {
    CloseHandle(handle);
    return refused;
  }
  adopt(file, handle);
  return DosResult::Ok;
}

}  // namespace

File::File(File&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)),
      writeBehind(std::exchange(other.writeBehind, false)),
      unsubmitted(std::exchange(other.unsubmitted, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (descriptor >= 0) CloseHandle(handleOf(*this));
    descriptor = std::exchange(other.descriptor, -1);
    writeBehind = std::exchange(other.writeBehind, false);
    unsubmitted = std::exchange(other.unsubmitted, 0);
  }
  return *this;
}

File::~File() {
  if (descriptor >= 0) CloseHandle(handleOf(*this));
}

DosResult hostOpenFile(std::string_view path, FileAccess access, File& file, bool inheritable) {
  return openHostFile(path, access, Sharing::Compatibility, inheritable, file);
}

DosResult hostOpenFileWithMode(std::string_view path, std::uint8_t openMode, File& file) {
  const std::uint8_t accessBits = openMode & 0x07;
  const std::uint8_t sharingBits = (openMode >> 4) & 0x07;
  if (accessBits > 2 || sharingBits > 4) return DosResult::InvalidAccessCode;
  const bool inheritable = (openMode & 0x80) == 0;
  return openHostFile(path, static_cast<FileAccess>(accessBits), static_cast<Sharing>(sharingBits),
                      inheritable, file);
}

DosResult hostCreateWorkFile(std::string_view path, File& file) {
  file = File{};
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  const std::wstring wide = hostNameFromUtf8(path);
  // Never through a reparse point, and shared for deletion, so that the break
  // handler can erase it while it is open.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, &attributes,
                              CREATE_NEW, flags, nullptr);
  const bool created = handle != INVALID_HANDLE_VALUE;
  if (!created && GetLastError() == ERROR_FILE_EXISTS) {
    handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, &attributes,
                         OPEN_EXISTING, flags, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) return lastResult();
  if (created) notePendingWorkFile(std::string(path));
  const auto refuse = [&](DosResult result) {
    CloseHandle(handle);
    // What this call created goes again; what it found stays.
    if (created) {
      DeleteFileW(wide.c_str());
      forgetPendingWorkFile();
    }
    return result;
  };
  if (const auto inspectFailure = injectedFailure(FileOperation::Inspect))
    return refuse(*inspectFailure);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return refuse(lastResult());
  if (!created) {
    // Only a plain file with no other name is taken over: a reparse point, a
    // device or a second name would hand the bodies to someone else.
    const DWORD refused =
        FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
    if (GetFileType(handle) != FILE_TYPE_DISK || (info.dwFileAttributes & refused) != 0 ||
        info.nNumberOfLinks != 1) {
      return refuse(DosResult::AccessDenied);
    }
    if (const auto truncateFailure = injectedFailure(FileOperation::Truncate))
      return refuse(*truncateFailure);
    if (!SetEndOfFile(handle)) return refuse(lastResult());
    notePendingWorkFile(std::string(path));
  }
  adopt(file, handle);
  return DosResult::Ok;
}

DosResult createScratchFile(File& file) {
  file = File{};
  wchar_t directory[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH) return DosResult::PathNotFound;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  // A name no file has yet, made exclusively; Windows erases it at the close.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path =
        std::wstring(directory) + L"scratch-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt) + L".tmp";
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      adopt(file, handle);
      return DosResult::Ok;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return lastResult();
  }
  return DosResult::AccessDenied;
}

void keepWorkFile() { forgetPendingWorkFile(); }

DosResult hostReadFile(File& file, void* buffer, std::size_t count, std::size_t& moved) {
  moved = 0;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  auto* bytes = static_cast<char*>(buffer);
  while (moved < count) {
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min(count - moved, MaxTransfer));
    if (!ReadFile(handleOf(file), bytes + moved, wanted, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      return dosResultFromErrno(static_cast<int>(error));
    }
    if (got == 0) break;
    moved += got;
  }
  return DosResult::Ok;
}

namespace {

// Writes at the handle's position, or at `position` when there is one.
DosResult writeHost(File& file, const void* buffer, std::size_t count, std::size_t& moved,
                    const std::uint64_t* position) {
  moved = 0;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  const auto* bytes = static_cast<const char*>(buffer);
  while (moved < count) {
    DWORD put = 0;
    const auto wanted = static_cast<DWORD>(std::min(count - moved, MaxTransfer));
    OVERLAPPED at{};
    if (position != nullptr) {
      const std::uint64_t where = *position + moved;
      at.Offset = static_cast<DWORD>(where);
      at.OffsetHigh = static_cast<DWORD>(where >> 32);
    }
    if (!WriteFile(handleOf(file), bytes + moved, wanted, &put, position ? &at : nullptr)) {
      return lastResult();
    }
    if (put == 0) return DosResult::DiskFull;
    moved += put;
  }
  return DosResult::Ok;
}

}  // namespace

// Standard output on a real console gets characters (see console_text_windows.h);
// a file or a pipe gets the bytes as they are.
DosResult hostWriteFile(File& file, const void* buffer, std::size_t count, std::size_t& moved) {
  if (takesWritesWhole(file)) {
    moved = 0;
    const DosResult result = writeConsoleBytes(
        handleOf(file), std::string_view(static_cast<const char*>(buffer), count));
    if (result == DosResult::Ok) moved = count;
    return result;
  }
  return writeHost(file, buffer, count, moved, nullptr);
}

bool takesWritesWhole(const File& file) { return isOpen(file) && isConsole(handleOf(file)); }

DosResult hostWriteFileAt(File& file, std::uint64_t position, const void* buffer, std::size_t count,
                          std::size_t& moved) {
  return writeHost(file, buffer, count, moved, &position);
}

// Windows has no call that copies between two open handles: the bytes go
// through our own memory.
DosResult hostCopyFileBytes(File& from, File& to, std::uint64_t count, std::uint64_t& moved) {
  moved = 0;
  if (!isOpen(from) || !isOpen(to)) return DosResult::FileNotOpen;
  constexpr std::size_t BlockSize = 256 * 1024;
  const auto block = std::make_unique<char[]>(BlockSize);
  while (moved < count) {
    const auto wanted = static_cast<DWORD>(std::min<std::uint64_t>(BlockSize, count - moved));
    DWORD got = 0;
    if (!ReadFile(handleOf(from), block.get(), wanted, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      return dosResultFromErrno(static_cast<int>(error));
    }
    if (got == 0) break;
    std::size_t put = 0;
    // Each block is a write of its own, which a fault can meet as any other.
    const DosResult written = writeFile(to, block.get(), got, put);
    moved += put;
    if (written != DosResult::Ok) return written;
  }
  return DosResult::Ok;
}

DosResult fileKind(File& file, FileKind& kind) {
  kind = FileKind::Regular;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  switch (GetFileType(handleOf(file))) {
    case FILE_TYPE_PIPE:
      kind = FileKind::Fifo;
      break;
    case FILE_TYPE_CHAR:
      kind = FileKind::Device;
      break;
    default:
      break;
  }
  return DosResult::Ok;
}

DosResult hostSeekFile(File& file, std::uint64_t position) {
  if (!isOpen(file)) return DosResult::FileNotOpen;
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN)) return lastResult();
  return DosResult::Ok;
}

DosResult filePosition(File& file, std::uint64_t& position) {
  position = 0;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(handleOf(file), LARGE_INTEGER{}, &at, FILE_CURRENT)) return lastResult();
  position = static_cast<std::uint64_t>(at.QuadPart);
  return DosResult::Ok;
}

DosResult fileSize(File& file, std::uint64_t& size) {
  size = 0;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(handleOf(file), &bytes)) return lastResult();
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return DosResult::Ok;
}

DosResult hostCloseFile(File& file) {
  const HANDLE handle = handleOf(file);
  file.descriptor = -1;
  // The handle is gone whatever CloseHandle reports: never retry.
  return CloseHandle(handle) != 0 ? DosResult::Ok : lastResult();
}

DosResult hostEraseFile(std::string_view path) {
  const std::wstring wide = hostNameFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastResult();
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
    return DosResult::AccessDenied;
  }
  if (!DeleteFileW(wide.c_str())) return lastResult();
  return DosResult::Ok;
}

}  // namespace tin
