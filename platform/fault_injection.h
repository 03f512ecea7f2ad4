// A test hook in the file services: makes chosen calls fail the way a real
// fault would, so that every failure path of the programs can be driven.
// Nothing in the programs arms it; only tests and the fault-matrix drivers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/dos_result.h"

namespace tin {

// Rename is a replacement's commit; Sync is a flush of a file or of a
// directory to the disk; Truncate empties a file that was opened whole first;
// Inspect is a look at a file just created or opened, or at what stands under
// a name just before the commit gives it a file.
enum class FileOperation : std::uint8_t {
  Open,
  Create,
  Read,
  Write,
  Seek,
  Close,
  Erase,
  Rename,
  Sync,
  Truncate,
  Inspect,
};
inline constexpr int FileOperationKinds = 11;

enum class FaultEffect : std::uint8_t {
  Fail,       // the call fails with `code` and moves nothing
  ShortHalf,  // a read or write moves half the bytes asked for, result Ok
  ShortZero,  // a read or write moves no byte, result Ok
  Break,      // Ctrl-C arrives just before the call
  Crash,      // the process ends just before the call, as by a kill: no handler, no cleanup
};

// The exit code of a process ended by FaultEffect::Crash.
inline constexpr int CrashExitCode = 137;

struct FaultPlan {
  FileOperation operation = FileOperation::Open;
  std::uint64_t firstFailing = 0;  // 1-based number of the first call that fails; 0 = never
  std::uint64_t failingCalls = 1;  // how many calls in a row fail from there on
  FaultEffect effect = FaultEffect::Fail;
  DosResult code = DosResult::GeneralFailure;
};

struct InjectedFault {
  bool fires = false;
  FaultEffect effect = FaultEffect::Fail;
  DosResult code = DosResult::Ok;
};

void armFault(const FaultPlan& plan);
void disarmFault();
// Calls of each kind since the process started (or since resetOperationCounts).
std::uint64_t operationCount(FileOperation operation);
void resetOperationCounts();
// Whether the armed fault has fired at least once.
bool faultFired();

// Called by each file service at its start: counts the call and says whether it fails.
InjectedFault nextFault(FileOperation operation);

// The one handling of a fault's effect, for the file services. A call that
// moves no bytes: the code it fails with, if a fault fires (whatever its effect).
std::optional<DosResult> injectedFailure(FileOperation operation);
// A call that moves bytes: Fail gives its code, ShortZero a success that moves
// nothing, ShortHalf halves `count` and lets the call go ahead.
std::optional<DosResult> injectedTransfer(FileOperation operation, std::size_t& count);

}  // namespace tin
