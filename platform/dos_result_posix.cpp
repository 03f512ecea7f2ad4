#include <cerrno>
#include <cstring>

#include "platform/dos_result.h"

namespace tin {

namespace {

DosResult dosCodeOf(int error) {
  switch (error) {
    case 0:
      return DosResult::Ok;
    case ENOENT:
      return DosResult::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosResult::PathNotFound;
    case EMFILE:
    case ENFILE:
      return DosResult::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return DosResult::AccessDenied;
    case EINVAL:
      return DosResult::InvalidAccessCode;
    case EBADF:
      return DosResult::FileNotOpen;
    case EROFS:
      return DosResult::WriteProtected;
    case ENXIO:
    case ENODEV:
      return DosResult::DriveNotReady;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return DosResult::DiskFull;
    default:
      return DosResult::GeneralFailure;
  }
}

}  // namespace

DosResult dosResultFromErrno(int error) { return DosResult(dosCodeOf(error).code, error); }

std::string hostErrorText(int error) { return std::strerror(error); }

}  // namespace tin
