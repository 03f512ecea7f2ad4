// Backups on Windows: full paths in the directory of the replaced file (the
// target a link ends at), and the numbered name made by a copy that fails
// rather than replace a name that is taken.
#include <windows.h>

#include <string>

#include "platform/earlier_backup.h"
#include "platform/file_identity_windows.h"
#include "platform/name_lookup.h"
#include "platform/wide_text_windows.h"

namespace tin {
namespace {

constexpr unsigned MaxBackupNumber = 100000;

DosResult lastResult() { return dosResultFromErrno(static_cast<int>(GetLastError())); }

std::string directoryOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? std::string()
                                             : std::string(path.substr(0, separator + 1));
}

// The full path's drive and folders, without the \\?\ a resolved link's path carries.
std::string comparable(std::string path) {
  if (path.starts_with("\\\\?\\")) path.erase(0, 4);
  return path;
}

bool holdsFile(const std::string& path, const ReplacedFile& file) {
  ReplacedFile now;
  return identifyFile(wideFromUtf8(path), now, true) && now.device == file.device &&
         now.inode == file.inode;
}

}  // namespace

EarlierBackup::~EarlierBackup() = default;

DosResult findEarlierBackup(const FileReplacement& replacement, std::string_view name,
                            std::string_view given, EarlierBackup& backup) {
  const std::string directory = directoryOf(replacement.targetPath);
  backup.name = std::string(name);
  backup.keepAs = directory + backup.name;
  backup.numberedName.clear();
  const bool beside = equalsIgnoringCase(comparable(directory), comparable(directoryOf(given)));
  backup.shown = beside ? backup.name : comparable(backup.keepAs);
  const std::wstring wide = wideFromUtf8(backup.keepAs);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  backup.exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!backup.exists) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? DosResult::Ok : lastResult();
  }
  // The name as the folder spells it, so that numbered names follow that spelling.
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    const std::string spelled = utf8FromWide(found.cFileName);
    if (equalsIgnoringCase(spelled, backup.name)) {
      backup.name = spelled;
      backup.keepAs = directory + spelled;
      backup.shown = beside ? backup.name : comparable(backup.keepAs);
    }
  }
  backup.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                                  FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  backup.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (!identifyFile(wide, backup.file, true)) return lastResult();
  return DosResult::Ok;
}

DosResult openEarlierBackup(const EarlierBackup& backup, File& file) {
  const DosResult opened = openFile(backup.keepAs, FileAccess::Read, file);
  if (opened != DosResult::Ok) return opened;
  if (!holdsFile(backup.keepAs, backup.file)) {
    (void)closeFile(file);
    return DosResult::AccessDenied;
  }
  return DosResult::Ok;
}

DosResult numberEarlierBackup(EarlierBackup& backup) {
  if (!holdsFile(backup.keepAs, backup.file)) return DosResult::AccessDenied;
  const std::wstring from = wideFromUtf8(backup.keepAs);
  for (unsigned number = 1; number <= MaxBackupNumber; ++number) {
    const std::string numbered = backup.keepAs + "." + std::to_string(number);
    // A copy: not every file system a backup stands on has hard links.
    if (CopyFileW(from.c_str(), wideFromUtf8(numbered).c_str(), TRUE)) {
      backup.numberedName = backup.name + "." + std::to_string(number);
      return DosResult::Ok;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return lastResult();
  }
  return DosResult::AccessDenied;
}

void withdrawNumberedBackup(EarlierBackup& backup) {
  if (backup.numberedName.empty()) return;
  // Only while the backup still stands under its own name: once the commit
  // replaced it, the numbered copy is the one left with its bytes.
  if (holdsFile(backup.keepAs, backup.file)) {
    DeleteFileW(wideFromUtf8(directoryOf(backup.keepAs) + backup.numberedName).c_str());
  }
  backup.numberedName.clear();
}

}  // namespace tin
