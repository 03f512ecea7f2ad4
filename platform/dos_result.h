// Result codes of the file services, numbered as the DOS services number them,
// so that messages and records carry the same values on every host. A result
// the host gave also keeps the host's own error number, so that a message can
// say what the system said rather than a DOS number.
#pragma once

#include <cstdint>
#include <string>

namespace tin {

struct [[nodiscard]] DosResult {
  std::uint16_t code = 0;
  int hostError = 0;  // errno or GetLastError() behind the result; 0 where the program made it

  constexpr DosResult() = default;
  explicit constexpr DosResult(std::uint16_t dosCode, int hostErrorNumber = 0)
      : code(dosCode), hostError(hostErrorNumber) {}
  explicit constexpr operator std::uint16_t() const { return code; }

  // Two results are the same when their DOS codes are: the host's number only words the reason.
  friend constexpr bool operator==(DosResult a, DosResult b) { return a.code == b.code; }

  static const DosResult Ok;
  static const DosResult FileNotFound;
  static const DosResult PathNotFound;
  static const DosResult TooManyOpenFiles;
  static const DosResult AccessDenied;
  static const DosResult InvalidAccessCode;
  static const DosResult SharingViolation;
  static const DosResult FileNotOpen;
  static const DosResult WriteProtected;
  static const DosResult DriveNotReady;
  static const DosResult DiskFull;
  static const DosResult GeneralFailure;
};

inline constexpr DosResult DosResult::Ok{0};
inline constexpr DosResult DosResult::FileNotFound{2};
inline constexpr DosResult DosResult::PathNotFound{3};
inline constexpr DosResult DosResult::TooManyOpenFiles{4};
inline constexpr DosResult DosResult::AccessDenied{5};
inline constexpr DosResult DosResult::InvalidAccessCode{12};
// Another open's sharing mode excludes this one (Windows).
inline constexpr DosResult DosResult::SharingViolation{32};
inline constexpr DosResult DosResult::FileNotOpen{103};
// Device errors are 150 + the device error number.
inline constexpr DosResult DosResult::WriteProtected{150};
inline constexpr DosResult DosResult::DriveNotReady{152};
// No DOS device number of its own: the host's "no space left".
inline constexpr DosResult DosResult::DiskFull{161};
inline constexpr DosResult DosResult::GeneralFailure{162};

// Maps a host error number to its DOS result, which keeps the number. The one table of its kind.
DosResult dosResultFromErrno(int error);

// Why the call failed, in a few words: the system's own text where the host
// gave the failure, else words for its DOS code.
std::string describeFailure(DosResult result);
// The system's text for one of its error numbers (strerror, FormatMessageW), without a final
// period.
std::string hostErrorText(int error);

inline bool succeeded(DosResult result) { return result == DosResult::Ok; }

}  // namespace tin
