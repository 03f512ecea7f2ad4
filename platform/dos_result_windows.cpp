// Windows error codes below 90 are the DOS error codes they grew from, so most
// map onto themselves; the rest fold onto the nearest DOS meaning.
#include <windows.h>

#include "platform/dos_result.h"

namespace tin {

DosResult dosResultFromErrno(int error) {
  // The ERROR_ constants are compared as DWORD; a negative argument wraps to a huge unsigned
  // number that matches no case and so gives GeneralFailure.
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
    // A name already taken comes as 80 or 183, depending on the call; both become AccessDenied, as
    // EEXIST does on POSIX.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
      return DosResult::AccessDenied;
    // Only this code gives SharingViolation; a lock violation, a clash over part of a file, goes
    // to AccessDenied above.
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
    // Unlisted codes end here, so a caller never gets a raw Windows number.
    default:
      return DosResult::GeneralFailure;
  }
}

}  // namespace tin
