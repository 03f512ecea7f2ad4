// Windows error codes below 90 are the DOS error codes they grew from, so most
// map onto themselves; the rest fold onto the nearest DOS meaning.
#include <windows.h>

#include <string>

#include "platform/dos_result.h"
#include "platform/wide_text_windows.h"

namespace tin {

namespace {

DosResult dosCodeOf(int error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_SUCCESS:
      return DosResult::Ok;
    case ERROR_FILE_NOT_FOUND:
      return DosResult::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_CANT_RESOLVE_FILENAME:
      return DosResult::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return DosResult::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
      return DosResult::AccessDenied;
    case ERROR_SHARING_VIOLATION:
      return DosResult::SharingViolation;
    case ERROR_INVALID_ACCESS:
    case ERROR_INVALID_PARAMETER:
      return DosResult::InvalidAccessCode;
    case ERROR_INVALID_HANDLE:
      return DosResult::FileNotOpen;
    case ERROR_WRITE_PROTECT:
      return DosResult::WriteProtected;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
      return DosResult::DriveNotReady;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return DosResult::DiskFull;
    default:
      return DosResult::GeneralFailure;
  }
}

}  // namespace

DosResult dosResultFromErrno(int error) { return DosResult(dosCodeOf(error).code, error); }

std::string hostErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return "error " + std::to_string(error);  // a number the system has no text for
  std::wstring_view words(text, length);
  // The system ends its text with a period and a line end; the message line goes on after it.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.remove_suffix(1);
  }
  std::string result = utf8FromWide(words);
  LocalFree(text);
  return result;
}

}  // namespace tin
