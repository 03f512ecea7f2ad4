// Replacing a file on Windows: the temporary is made beside the target with
// CREATE_NEW and takes the target's place with ReplaceFileW, which keeps what
// Windows keeps with a file (attributes, ACL, alternate data streams), or with
// MoveFileExW when no file stands under the name.
#include <windows.h>

#include <string>

#include "platform/fault_injection.h"
#include "platform/file_identity_windows.h"
#include "platform/file_replacement.h"
#include "platform/pending_temporary.h"
#include "platform/wide_text_windows.h"

namespace tin {
namespace {

HANDLE handleOf(const File& file) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file.descriptor));
}

DosResult lastResult() { return dosResultFromErrno(static_cast<int>(GetLastError())); }

// A link is followed: the file it ends at is the one replaced, in its own
// directory. Only to an existing file, never a directory, and only where the
// host's own open of the name reaches it: a link that ends nowhere would have
// a file created through it.
DosResult resolveTarget(const std::wstring& path, DWORD attributes, std::wstring& target) {
  target = path;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return DosResult::Ok;
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DosResult::AccessDenied;
  BY_HANDLE_FILE_INFORMATION reached{};
  if (!GetFileInformationByHandle(handle, &reached) ||
      (reached.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    CloseHandle(handle);
    return DosResult::AccessDenied;
  }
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

// Whether the name still holds the file the checks looked at, or still nothing.
DosResult checkNameUnchanged(const std::wstring& target, const ReplacedFile& replaced) {
  if (const auto failure = injectedFailure(FileOperation::Inspect)) return *failure;
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return replaced.exists ? DosResult::AccessDenied : DosResult::Ok;
  }
  ReplacedFile now;
  const bool same = replaced.exists && identifyFile(target, now) && now.device == replaced.device &&
                    now.inode == replaced.inode;
  return same ? DosResult::Ok : DosResult::AccessDenied;
}

}  // namespace

FileReplacement::~FileReplacement() {
  if (isPending(*this)) abandonReplacement(*this);
}

DosResult beginReplacement(std::string_view path, Durability durability,
                           FileReplacement& replacement) {
  if (isPending(replacement)) abandonReplacement(replacement);
  if (const auto failure = injectedFailure(FileOperation::Create)) return *failure;
  const std::wstring wide = hostNameFromUtf8(path);
  std::wstring target = wide;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) {
      return DosResult::AccessDenied;
    }
    const DosResult resolved = resolveTarget(wide, attributes, target);
    if (resolved != DosResult::Ok) return resolved;
    if (!isDiskFile(target)) return DosResult::AccessDenied;
  }
  ReplacedFile replaced;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (!identifyFile(target, replaced)) return lastResult();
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
    replacement.replaced = replaced;
    notePendingTemporary(replacement.temporaryPath);
    return DosResult::Ok;
  }
  return DosResult::AccessDenied;
}

namespace {

// The attributes a user gives a file with attrib, which the new file keeps.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The temporary takes the place of the file under the target's name.
// ReplaceFileW keeps the earlier file's ACL and streams, and its attributes;
// those are also put on the temporary first, because not every implementation
// of the call carries them over (Wine's does not). A failure that left the
// replacement under its own name and the earlier file under the backup's is
// finished by a plain rename, so that the name never stays empty.
std::wstring fullPath(const std::wstring& path) {
  if (path.empty()) return path;
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// Full paths for every name: Wine's ReplaceFileW fails on a bare file name.
BOOL replaceExisting(const std::wstring& temporaryName, const std::wstring& targetName,
                     const std::wstring& keepName, DWORD attributes, bool synced) {
  const std::wstring temporary = fullPath(temporaryName);
  std::wstring target = fullPath(targetName);
  const std::wstring keepEarlierAs = fullPath(keepName);
  // The name keeps its spelling: a call that makes the entry anew would give
  // it ours ("fun.tin" for the user's FUN.TIN).
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(target.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    const std::size_t nameStart = target.find_last_of(L"\\/:") + 1;  // npos + 1 is 0
    const int nameLength = static_cast<int>(target.size() - nameStart);
    // Only a case variant of our name, never its short (8.3) form.
    if (CompareStringOrdinal(target.c_str() + nameStart, nameLength, found.cFileName, -1, TRUE) ==
        CSTR_EQUAL) {
      target.replace(nameStart, std::wstring::npos, found.cFileName);
    }
  }
  const DWORD kept = attributes & KeptAttributes;
  if (kept != 0) SetFileAttributesW(temporary.c_str(), kept);
  // Always a backup name: without one the call makes one of its own choosing
  // (Wine: rf*.tmp beside the target), keeps it when the move fails, and on
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT leaves the earlier file nowhere. With
  // one, the earlier file is always under one of the two names. A backup the
  // caller did not ask for is the layer's own and goes once the call is done.
  static unsigned calls = 0;
  const bool ownBackup = keepEarlierAs.empty();
  const std::wstring backup = ownBackup
                                  ? target + L".old-" + std::to_wstring(GetCurrentProcessId()) +
                                        L"-" + std::to_wstring(++calls)
                                  : keepEarlierAs;
  const DWORD flags = REPLACEFILE_IGNORE_MERGE_ERRORS | (synced ? REPLACEFILE_WRITE_THROUGH : 0);
  BOOL replaced =
      ReplaceFileW(target.c_str(), temporary.c_str(), backup.c_str(), flags, nullptr, nullptr);
  DWORD error = replaced ? ERROR_SUCCESS : GetLastError();
  if (!replaced && error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The earlier file is under the backup's name, the new one under its own:
    // the rename finishes the work.
    replaced = MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | (synced ? MOVEFILE_WRITE_THROUGH : 0));
    if (!replaced) error = GetLastError();
  }
  if (!replaced && GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
      GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // Whatever the failure, the name never stays empty: the earlier file comes back.
    MoveFileExW(backup.c_str(), target.c_str(), synced ? MOVEFILE_WRITE_THROUGH : 0);
  }
  // The layer's own backup goes, but never while it is the earlier file's only name.
  if (ownBackup && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    DeleteFileW(backup.c_str());
  }
  if (!replaced) SetLastError(error);
  return replaced;
}

}  // namespace

DosResult openReplacedFile(const FileReplacement& replacement, File& file, bool& another) {
  another = false;
  if (!replacement.replaced.exists) return DosResult::FileNotFound;
  const DosResult opened = openFile(replacement.targetPath, FileAccess::Read, file);
  if (opened != DosResult::Ok) return opened;
  // The opened file itself, not the name, tells whether it is the one the
  // checks looked at.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handleOf(file), &info)) {
    const DosResult failure = lastResult();
    (void)closeFile(file);
    return failure;
  }
  const std::uint64_t index =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (info.dwVolumeSerialNumber != replacement.replaced.device ||
      index != replacement.replaced.inode) {
    (void)closeFile(file);
    another = true;
    return DosResult::AccessDenied;
  }
  return DosResult::Ok;
}

DosResult commitReplacement(FileReplacement& replacement, std::string_view keepEarlierAs) {
  if (!isPending(replacement)) return DosResult::FileNotOpen;
  const bool synced = replacement.durability == Durability::Synced;
  if (synced && isOpen(replacement.file)) {
    std::optional<DosResult> failure = injectedFailure(FileOperation::Sync);
    if (!failure && !FlushFileBuffers(handleOf(replacement.file))) failure = lastResult();
    if (failure) {
      abandonReplacement(replacement);
      return *failure;
    }
  }
  if (isOpen(replacement.file)) {
    const DosResult closed = closeFile(replacement.file);
    if (closed != DosResult::Ok) {
      abandonReplacement(replacement);
      return closed;
    }
  }
  const std::wstring temporary = hostNameFromUtf8(replacement.temporaryPath);
  const std::wstring target = hostNameFromUtf8(replacement.targetPath);
  const DosResult unchanged = checkNameUnchanged(target, replacement.replaced);
  if (unchanged != DosResult::Ok) {
    abandonReplacement(replacement);
    return unchanged;
  }
  const std::optional<DosResult> injected = injectedFailure(FileOperation::Rename);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  BOOL renamed = FALSE;
  if (!injected) {
    // Where there was nothing, nothing that came in the meantime is replaced.
    renamed =
        attributes != INVALID_FILE_ATTRIBUTES
            ? replaceExisting(temporary, target, hostNameFromUtf8(keepEarlierAs), attributes,
                              synced)
            : MoveFileExW(temporary.c_str(), target.c_str(), synced ? MOVEFILE_WRITE_THROUGH : 0);
  }
  if (!renamed) {
    const DosResult failure = injected ? *injected : lastResult();
    abandonReplacement(replacement);
    return failure;
  }
  forgetPendingTemporary();
  replacement.temporaryPath.clear();
  if (synced) {
    // The write-through flags have put the new directory entry on the disk; the
    // hook still counts this step, as POSIX counts its sync of the directory.
    if (const auto directoryFailure = injectedFailure(FileOperation::Sync))
      return *directoryFailure;
  }
  return DosResult::Ok;
}

void abandonReplacement(FileReplacement& replacement) {
  if (isOpen(replacement.file)) (void)closeFile(replacement.file);
  if (!isPending(replacement)) return;
  DeleteFileW(hostNameFromUtf8(replacement.temporaryPath).c_str());
  forgetPendingTemporary();
  replacement.temporaryPath.clear();
}

}  // namespace tin
