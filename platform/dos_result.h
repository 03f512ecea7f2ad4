// Result codes of the file services, numbered as the DOS services number them,
// so that messages and records carry the same values on every host.
#pragma once

#include <cstdint>

namespace tin {

enum class [[nodiscard]] DosResult : std::uint16_t{
    Ok = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidAccessCode = 12,
    SharingViolation = 32,  // another open's sharing mode excludes this one (Windows)
    FileNotOpen = 103,
    // Device errors are 150 + the device error number.
    WriteProtected = 150,
    DriveNotReady = 152,
    DiskFull = 161,  // no DOS device number of its own: the host's "no space left"
    GeneralFailure = 162,
};

// Maps a host error number to its DOS result. The one table of its kind.
DosResult dosResultFromErrno(int error);

inline bool succeeded(DosResult result) { return result == DosResult::Ok; }

}  // namespace tin
