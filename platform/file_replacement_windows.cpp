// Replacing a file on Windows: the temporary is made beside the target with
// CREATE_NEW and renamed onto it by MoveFileExW(MOVEFILE_REPLACE_EXISTING),
// which replaces the directory entry in one step on the same volume.
#include <windows.h>

#include <string>

#include "platform/fault_injection.h"
#include "platform/file_replacement.h"
#include "platform/pending_temporary.h"
#include "platform/wide_text_windows.h"

namespace tin {
namespace {

HANDLE handleOf(const File& file) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file.descriptor));
}

DosResult lastResult() { return dosResultFromErrno(static_cast<int>(GetLastError())); }

// A link is followed: the file it ends at is the one replaced, in its own directory.
DosResult resolveTarget(const std::wstring& path, DWORD attributes, std::wstring& target) {
  target = path;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return DosResult::Ok;
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastResult();
  wchar_t buffer[32768];
  const DWORD length = GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (length == 0 || length >= 32768) return DosResult::PathNotFound;
  target.assign(buffer, length);
  return DosResult::Ok;
}

constexpr unsigned TemporaryNameAttempts = 100;

// A file on a disk, not a device (CON, NUL, a pipe) that answers to the name.
bool isDiskFile(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return disk;
}

}  // namespace

FileReplacement::~FileReplacement() {
  if (isPending(*this)) abandonReplacement(*this);
}

DosResult beginReplacement(std::string_view path, Durability durability,
                           FileReplacement& replacement) {
  if (isPending(replacement)) abandonReplacement(replacement);
  const InjectedFault fault = nextFault(FileOperation::Create);
  if (fault.fires) return fault.code;
  const std::wstring wide = wideFromUtf8(path);
  std::wstring target = wide;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) {
      return DosResult::AccessDenied;
    }
    const DosResult resolved = resolveTarget(wide, attributes, target);
    if (resolved != DosResult::Ok) return resolved;
    if (!isDiskFile(target)) return DosResult::AccessDenied;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return lastResult();
  }

  // Shared for deletion, so that the break handler can erase it while it is open.
  SECURITY_ATTRIBUTES notInherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  static unsigned calls = 0;
  for (unsigned attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    // Unique between processes by the id, within one by the count; CREATE_NEW makes sure.
    const std::wstring temporary = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(++calls);
    const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, &notInherited,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return lastResult();
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {  // a device name such as NUL.TIN
      CloseHandle(handle);
      return DosResult::AccessDenied;
    }
    replacement.file = File{};
    replacement.file.descriptor = static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
    replacement.targetPath = utf8FromWide(target);
    replacement.temporaryPath = utf8FromWide(temporary);
    replacement.durability = durability;
    replacement.targetExisted = attributes != INVALID_FILE_ATTRIBUTES;
    notePendingTemporary(replacement.temporaryPath);
    return DosResult::Ok;
  }
  return DosResult::AccessDenied;
}

DosResult commitReplacement(FileReplacement& replacement, std::string_view keepEarlierAs) {
  if (!isPending(replacement)) return DosResult::FileNotOpen;
  const bool synced = replacement.durability == Durability::Synced;
  if (synced && isOpen(replacement.file)) {
    const InjectedFault fault = nextFault(FileOperation::Sync);
    if (fault.fires || !FlushFileBuffers(handleOf(replacement.file))) {
      const DosResult failure = fault.fires ? fault.code : lastResult();
      abandonReplacement(replacement);
      return failure;
    }
  }
  if (isOpen(replacement.file)) {
    const DosResult closed = closeFile(replacement.file);
    if (closed != DosResult::Ok) {
      abandonReplacement(replacement);
      return closed;
    }
  }
  // The earlier file moves to its second name first; the name is empty until
  // the temporary takes it.
  if (!keepEarlierAs.empty() &&
      !MoveFileExW(wideFromUtf8(replacement.targetPath).c_str(),
                   wideFromUtf8(std::string(keepEarlierAs)).c_str(), MOVEFILE_REPLACE_EXISTING) &&
      GetLastError() != ERROR_FILE_NOT_FOUND) {
    const DosResult failure = lastResult();
    abandonReplacement(replacement);
    return failure;
  }
  const InjectedFault fault = nextFault(FileOperation::Rename);
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (synced ? MOVEFILE_WRITE_THROUGH : 0);
  if (fault.fires || !MoveFileExW(wideFromUtf8(replacement.temporaryPath).c_str(),
                                  wideFromUtf8(replacement.targetPath).c_str(), flags)) {
    const DosResult failure = fault.fires ? fault.code : lastResult();
    abandonReplacement(replacement);
    return failure;
  }
  forgetPendingTemporary();
  replacement.temporaryPath.clear();
  if (synced) {
    // MOVEFILE_WRITE_THROUGH has put the new directory entry on the disk; the
    // hook still counts this step, as POSIX counts its sync of the directory.
    const InjectedFault directoryFault = nextFault(FileOperation::Sync);
    if (directoryFault.fires) return directoryFault.code;
  }
  return DosResult::Ok;
}

void abandonReplacement(FileReplacement& replacement) {
  if (isOpen(replacement.file)) (void)closeFile(replacement.file);
  if (!isPending(replacement)) return;
  DeleteFileW(wideFromUtf8(replacement.temporaryPath).c_str());
  forgetPendingTemporary();
  replacement.temporaryPath.clear();
}

}  // namespace tin
