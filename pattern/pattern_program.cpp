#include "pattern/pattern_program.h"

namespace tin {
namespace {

// Repetitions nest without parentheses ("a***"), so the depth is checked here too.
constexpr int MaxDepth = 2000;

class Builder {
 public:
  explicit Builder(const PatternTree& tree, PatternProgram& program)
      : tree_(tree), program_(program) {}

  std::optional<std::string> run() {
    const int accept = add(ProgramStep{});
    program_.start = build(tree_.root, accept, 0);
    if (program_.start < 0) return error_;
    return std::nullopt;
  }

 private:
  const PatternTree& tree_;
  PatternProgram& program_;
  std::optional<std::string> error_;

  int fail(std::string_view reason) {
    if (!error_) error_ = std::string(reason);
    return -1;
  }

  int add(const ProgramStep& step) {
    if (program_.steps.size() >= MaxProgramSteps) return fail("Regular expression too big");
    program_.steps.push_back(step);
    return static_cast<int>(program_.steps.size()) - 1;
  }

  int fork(int first, int second) {
    ProgramStep step;
    step.kind = StepKind::Fork;
    step.next = first;
    step.other = second;
    return add(step);
  }

  // The steps of node `index`, leading on to `next`; returns the first step.
  // Built from the end backwards, so that every step knows where it goes.
  int build(int index, int next, int depth) {
    if (next < 0) return -1;
    if (depth > MaxDepth) return fail("the pattern nests too deep");
    const PatternNode& node = tree_.nodes[static_cast<std::size_t>(index)];
    switch (node.kind) {
      case NodeKind::Empty:
        return next;
      case NodeKind::Bytes:
      case NodeKind::Assert: {
        // One step that takes a byte of the set, or asserts where it stands.
        ProgramStep step;
        step.kind = node.kind == NodeKind::Bytes ? StepKind::Byte : StepKind::Assert;
        step.bytes = node.bytes;
        step.assertion = node.assertion;
        step.next = next;
        return add(step);
      }
      case NodeKind::Sequence:
        for (auto part = node.parts.rbegin(); part != node.parts.rend() && next >= 0; ++part) {
          next = build(*part, next, depth + 1);
        }
        return next;
      case NodeKind::Alternatives: {
        int entry = build(node.parts.back(), next, depth + 1);
        for (std::size_t i = node.parts.size() - 1; i-- > 0 && entry >= 0;) {
          entry = fork(build(node.parts[i], next, depth + 1), entry);
        }
        return entry;
      }
      case NodeKind::Repeat:
        return buildRepeat(node, next, depth);
    }
    return fail("Regular expression too big");
  }

  // x{m,n}: m copies of x, then n - m optional ones, each a fork past the rest;
  // x{m,}: m copies, then a loop.
  int buildRepeat(const PatternNode& node, int next, int depth) {
    const int part = node.parts[0];
    int entry = next;
    if (node.most == Unbounded) {
      const int loop = fork(-1, next);
      if (loop < 0) return -1;
      const int body = build(part, loop, depth + 1);
      if (body < 0) return -1;
      program_.steps[static_cast<std::size_t>(loop)].next = body;
      entry = loop;
    } else {
      for (int i = node.least; i < node.most && entry >= 0; ++i) {
        const int body = build(part, entry, depth + 1);
        entry = body < 0 ? -1 : fork(body, next);
      }
    }
    for (int i = 0; i < node.least && entry >= 0; ++i) entry = build(part, entry, depth + 1);
    return entry;
  }
};

}  // namespace

std::optional<std::string> buildProgram(const PatternTree& tree, PatternProgram& program) {
  program = PatternProgram{};
  Builder builder(tree, program);
  return builder.run();
}

}  // namespace tin
