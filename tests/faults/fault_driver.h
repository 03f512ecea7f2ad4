// Runs a program's main flow with one fault armed from the environment, for
// the fault matrix:
//   TIN_FAULT=<operation>:<effect>:<call number>:<DOS code>
//     operation: open create read write seek close erase
//     effect:    fail short-half short-zero
//   TIN_FAULT_COUNTS=<path>: where to write the number of calls of each kind
//     ("open create read write seek close erase", one line) and whether the
//     fault fired, after the run.
#pragma once

namespace tin::testing {

using ProgramMain = int (*)(int argc, char** argv);

int runWithFaultFromEnvironment(ProgramMain program, int argc, char** argv);

}  // namespace tin::testing
