#include <windows.h>

#include "platform/directory_listing.h"
#include "platform/wide_text_windows.h"

namespace tin {

bool namesDirectory(std::string_view name) {
  const DWORD attributes = GetFileAttributesW(hostNameFromUtf8(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DosResult listFiles(std::string_view directory, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileW(hostNameFromUtf8(pathInDirectory(directory, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? DosResult::Ok
                                         : dosResultFromErrno(static_cast<int>(error));
  }
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      names.push_back(utf8FromWide(found.cFileName));
    }
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? DosResult::Ok : dosResultFromErrno(static_cast<int>(error));
}

std::string pathInDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // After a drive's colon nothing is added: "C:" and "a.dat" give "C:a.dat", while a backslash
  // would point to the drive's root.
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') {
    path += '\\';
  }
  return path + std::string(name);
}

}  // namespace tin
