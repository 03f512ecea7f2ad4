// Which file a name holds on Windows: the volume serial and file index, the
// pair that stands for a device and inode. Shared by the replacement and the
// backups, which both check that a name still holds the file they looked at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file_replacement.h"

namespace tin {

// `ofLink`: a reparse point under the name is identified itself rather than
// the file it leads to.
inline bool identifyFile(const std::wstring& path, ReplacedFile& file, bool ofLink = false) {
  const HANDLE handle = CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (ofLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  file.exists = true;
  file.device = info.dwVolumeSerialNumber;
  file.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace tin
