/*
 * Counts the calls of each file operation and matches them against one armed plan shared by the
 * whole process. Callers go through injectedFailure or injectedTransfer, which both ask nextFault;
 * nullopt lets the real call go ahead. Arming leaves the counts alone, so numbering a plan from
 * one needs resetOperationCounts first.
 */
#include "platform/fault_injection.h"

#include <array>
#include <cstdlib>

#include "platform/process.h"

namespace tin {
namespace {

struct FaultState {
  FaultPlan plan;
  bool armed = false;
  bool fired = false;
  std::array<std::uint64_t, FileOperationKinds> counts{};
};

FaultState& state() {
  static FaultState faultState;
  return faultState;
}

}  // namespace

void armFault(const FaultPlan& plan) {
  state().plan = plan;
  state().armed = true;
  state().fired = false;
}

void disarmFault() { state().armed = false; }

std::uint64_t operationCount(FileOperation operation) {
  return state().counts[static_cast<int>(operation)];
}

void resetOperationCounts() { state().counts.fill(0); }

bool faultFired() { return state().fired; }

InjectedFault nextFault(FileOperation operation) {
  FaultState& s = state();
  // Counted before the plan is looked at, so calls add up even with nothing armed.
  const std::uint64_t number = ++s.counts[static_cast<int>(operation)];
  if (!s.armed || s.plan.operation != operation || s.plan.firstFailing == 0) return {};
  // With firstFailing 3 and failingCalls 2, calls 3 and 4 fire; call 5 gives 5 - 3 = 2 and passes.
  // Subtracting cannot wrap after the first test, while a sum could overflow.
  if (number < s.plan.firstFailing || number - s.plan.firstFailing >= s.plan.failingCalls) {
    return {};
  }
  s.fired = true;
  if (s.plan.effect == FaultEffect::Crash) std::_Exit(CrashExitCode);
  if (s.plan.effect == FaultEffect::Break) {
    raiseBreak();
    return {};  // Ctrl-C is ignored: the call goes ahead
  }
  return {true, s.plan.effect, s.plan.code};
}

std::optional<DosResult> injectedFailure(FileOperation operation) {
  const InjectedFault fault = nextFault(operation);
  if (!fault.fires) return std::nullopt;
  return fault.code;
}

std::optional<DosResult> injectedTransfer(FileOperation operation, std::size_t& count) {
  const InjectedFault fault = nextFault(operation);
  if (!fault.fires) return std::nullopt;
  if (fault.effect == FaultEffect::Fail) return fault.code;
  if (fault.effect == FaultEffect::ShortZero) return DosResult::Ok;
  // Rounds down: 5 bytes become 2, and 1 becomes 0.
  count /= 2;
  return std::nullopt;
}

}  // namespace tin
