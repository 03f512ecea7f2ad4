#include "platform/dos_result.h"

namespace tin {

std::string describeFailure(DosResult result) {
  if (result.hostError != 0) return hostErrorText(result.hostError);
  // Made by the program itself: a short read, a refusal of its own, an injected fault.
  switch (result.code) {
    case DosResult::FileNotFound.code:
      return "no such file";
    case DosResult::PathNotFound.code:
      return "no such directory";
    case DosResult::TooManyOpenFiles.code:
      return "too many open files";
    case DosResult::AccessDenied.code:
      return "access denied";
    case DosResult::InvalidAccessCode.code:
      return "invalid access";
    case DosResult::SharingViolation.code:
      return "in use by another program";
    case DosResult::FileNotOpen.code:
      return "file not open";
    case DosResult::WriteProtected.code:
      return "write-protected";
    case DosResult::DriveNotReady.code:
      return "drive not ready";
    case DosResult::DiskFull.code:
      return "disk full";
    default:
      return "a read or write came back short";
  }
}

}  // namespace tin
