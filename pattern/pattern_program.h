// A pattern tree as a nondeterministic automaton (Thompson's construction):
// steps that take one byte of a set, fork, check a condition on the
// characters around the position, or accept. A repetition with bounds is
// written out, so the program's size is limited.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pattern/pattern_syntax.h"

namespace tin {

enum class StepKind : std::uint8_t { Byte, Fork, Assert, Accept };

struct ProgramStep {
  StepKind kind = StepKind::Accept;
  int next = -1;          // Byte, Fork, Assert
  int other = -1;         // Fork: the second way on
  ByteSet bytes;          // Byte
  Assertion assertion{};  // Assert
};

struct PatternProgram {
  std::vector<ProgramStep> steps;
  int start = -1;
};

// Enough for any pattern typed by hand; (a{100}){100} is 10,000 steps.
inline constexpr std::size_t MaxProgramSteps = 100000;

std::optional<std::string> buildProgram(const PatternTree& tree, PatternProgram& program);

}  // namespace tin
