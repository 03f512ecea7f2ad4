/*
 * Arms at most one file operation fault from the environment, runs the given program, then writes
 * down how many calls of each kind it made. The fault must be armed before the program starts, and
 * the counts come only after it returns, so a run that ends the process earlier writes none.
 */
#include "fault_driver.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fault_injection.h"

namespace tin::testing {
namespace {

// Indexed by the value of FileOperation, so the order must match that enum.
const char* const OperationNames[FileOperationKinds] = {"open", "create",   "read",   "write",
                                                        "seek", "close",    "erase",  "rename",
                                                        "sync", "truncate", "inspect"};

// Splits the text at its colons: "write:short-half:3:0" plans one short write at the third call,
// with code 0. A missing or empty last field gives false.
bool parseFault(const std::string& text, FaultPlan& plan) {
  std::istringstream in(text);
  std::string operation, effect, number, code;
  if (!std::getline(in, operation, ':') || !std::getline(in, effect, ':') ||
      !std::getline(in, number, ':') || !std::getline(in, code)) {
    return false;
  }
  bool known = false;
  for (int i = 0; i < FileOperationKinds; ++i) {
    if (operation == OperationNames[i]) {
      plan.operation = static_cast<FileOperation>(i);
      known = true;
    }
  }
  if (effect == "fail") {
    plan.effect = FaultEffect::Fail;
  } else if (effect == "short-half") {
    plan.effect = FaultEffect::ShortHalf;
  } else if (effect == "short-zero") {
    plan.effect = FaultEffect::ShortZero;
  } else if (effect == "break") {
    plan.effect = FaultEffect::Break;
  } else if (effect == "crash") {
    plan.effect = FaultEffect::Crash;
  } else {
    // An unknown effect rejects the plan even if the operation was found.
    known = false;
  }
  plan.firstFailing = std::stoull(number);
  plan.failingCalls = 1;
  plan.code = static_cast<DosResult>(std::stoi(code));
  return known;
}

}  // namespace

int runWithFaultFromEnvironment(ProgramMain program, int argc, char** argv) {
  if (const char* fault = std::getenv("TIN_FAULT")) {
    FaultPlan plan;
    if (!parseFault(fault, plan)) return 99;
    armFault(plan);
  }
  const int exitCode = program(argc, argv);
  if (const char* countsPath = std::getenv("TIN_FAULT_COUNTS")) {
    std::ofstream counts(countsPath);
    for (int i = 0; i < FileOperationKinds; ++i) {
      counts << operationCount(static_cast<FileOperation>(i)) << ' ';
    }
    counts << (faultFired() ? 1 : 0) << '\n';
  }
  return exitCode;
}

}  // namespace tin::testing
