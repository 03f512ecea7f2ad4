// The program runs as a deterministic automaton whose states are found as the
// text needs them: a state is the set of program steps alive after a byte,
// with the kind of that byte, which decides the conditions (^, \b, ...) at the
// next position. Each byte then costs one table look-up, and a new state at
// most one pass over the program, so the time is linear in the text whatever
// the pattern. The states found are kept for the next text, up to a limit;
// beyond it they are forgotten and found again.
#include "pattern/text_pattern.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "pattern/pattern_program.h"

namespace tin {

namespace {

// What a byte next to a position is, as far as the conditions ask.
enum class Neighbour : std::uint8_t { TextEdge, LineEnd, Word, Other };

constexpr std::array<Neighbour, 256> neighbourKinds() {
  std::array<Neighbour, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    const bool word =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    kinds[static_cast<std::size_t>(c)] = c == '\n' ? Neighbour::LineEnd
                                         : word    ? Neighbour::Word
                                                   : Neighbour::Other;
  }
  return kinds;
}

constexpr std::array<Neighbour, 256> NeighbourOf = neighbourKinds();

bool holds(Assertion assertion, Neighbour before, Neighbour after) {
  const bool wordBefore = before == Neighbour::Word;
  const bool wordAfter = after == Neighbour::Word;
  switch (assertion) {
    case Assertion::LineStart:
      return before == Neighbour::TextEdge || before == Neighbour::LineEnd;
    case Assertion::LineEnd:
      return after == Neighbour::TextEdge || after == Neighbour::LineEnd;
    case Assertion::TextStart:
      return before == Neighbour::TextEdge;
    case Assertion::TextEnd:
      return after == Neighbour::TextEdge;
    case Assertion::WordBoundary:
      return wordBefore != wordAfter;
    case Assertion::NotWordBoundary:
      return wordBefore == wordAfter;
    case Assertion::WordStart:
      return !wordBefore && wordAfter;
    case Assertion::WordEnd:
      return wordBefore && !wordAfter;
  }
  return false;
}

constexpr int Unknown = -1;
constexpr int Matched = -2;
constexpr int NotMatched = -3;  // at the end of the text only
constexpr int EndOfText = 256;  // the "byte" after the last
constexpr std::size_t Moves = 257;

// About 4 MB of table at most.
constexpr std::size_t MaxStates = 4000;

struct AutomatonState {
  std::vector<int> alive;  // program steps, sorted, before the conditions are checked
  Neighbour before = Neighbour::TextEdge;
};

}  // namespace

struct CompiledPattern {
  PatternProgram program;
  std::vector<AutomatonState> states;
  std::vector<int> moves;  // states.size() * Moves: Unknown, Matched or a state
  std::map<std::pair<Neighbour, std::vector<int>>, int> known;
  std::vector<unsigned> visited;  // a step is visited in this pass when it holds `pass`
  unsigned pass = 0;
  std::vector<int> pending;
  int start = -1;  // the state before a text's first byte

  int startState() {
    if (start < 0) start = stateFor({}, Neighbour::TextEdge);
    return start;
  }

  int stateFor(std::vector<int> alive, Neighbour before) {
    auto key = std::make_pair(before, std::move(alive));
    if (const auto found = known.find(key); found != known.end()) return found->second;
    const int index = static_cast<int>(states.size());
    states.push_back({key.second, before});
    moves.resize(states.size() * Moves, Unknown);
    known.emplace(std::move(key), index);
    return index;
  }

  void forgetStates() {
    states.clear();
    moves.clear();
    known.clear();
    start = -1;
  }

  // Where `from` goes on `byte` (or at the end of the text): every step alive
  // there and the start (a match may begin anywhere), through forks and the
  // conditions that hold between the two neighbours, then over the byte.
  int move(int from, int byte) {
    if (states.size() >= MaxStates) {
      AutomatonState kept = states[static_cast<std::size_t>(from)];
      forgetStates();
      from = stateFor(std::move(kept.alive), kept.before);
    }
    const AutomatonState& state = states[static_cast<std::size_t>(from)];
    const Neighbour before = state.before;
    const Neighbour after =
        byte == EndOfText ? Neighbour::TextEdge : NeighbourOf[static_cast<std::size_t>(byte)];
    if (++pass == 0) {
      std::fill(visited.begin(), visited.end(), 0u);
      pass = 1;
    }
    pending.assign(state.alive.begin(), state.alive.end());
    pending.push_back(program.start);
    std::vector<int> next;
    bool matched = false;
    while (!pending.empty()) {
      const int index = pending.back();
      pending.pop_back();
      if (visited[static_cast<std::size_t>(index)] == pass) continue;
      visited[static_cast<std::size_t>(index)] = pass;
      const ProgramStep& step = program.steps[static_cast<std::size_t>(index)];
      switch (step.kind) {
        case StepKind::Accept:
          matched = true;
          break;
        case StepKind::Fork:
          pending.push_back(step.other);
          pending.push_back(step.next);
          break;
        case StepKind::Assert:
          if (holds(step.assertion, before, after)) pending.push_back(step.next);
          break;
        case StepKind::Byte:
          if (byte != EndOfText && step.bytes[static_cast<std::size_t>(byte)]) {
            next.push_back(step.next);
          }
          break;
      }
    }
    int target = Matched;
    if (!matched && byte == EndOfText) {
      target = NotMatched;
    } else if (!matched) {
      std::sort(next.begin(), next.end());
      next.erase(std::unique(next.begin(), next.end()), next.end());
      target = stateFor(std::move(next), after);
    }
    moves[static_cast<std::size_t>(from) * Moves + static_cast<std::size_t>(byte)] = target;
    return target;
  }
};

std::optional<std::string> compilePattern(std::string_view pattern, PatternGrammar grammar,
                                          bool ignoreCase, TextPattern& compiled) {
  PatternTree tree;
  if (std::optional<std::string> error = parsePattern(pattern, grammar, ignoreCase, tree)) {
    return error;
  }
  auto made = std::make_shared<CompiledPattern>();
  if (std::optional<std::string> error = buildProgram(tree, made->program)) return error;
  made->visited.assign(made->program.steps.size(), 0u);
  compiled.compiled = std::move(made);
  return std::nullopt;
}

bool patternMatches(const TextPattern& pattern, std::string_view text) {
  CompiledPattern& automaton = *pattern.compiled;
  int state = automaton.startState();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    int next = automaton.moves[static_cast<std::size_t>(state) * Moves + byte];
    if (next == Unknown) next = automaton.move(state, byte);
    if (next == Matched) return true;
    state = next;
  }
  int last = automaton.moves[static_cast<std::size_t>(state) * Moves + EndOfText];
  if (last == Unknown) last = automaton.move(state, EndOfText);
  return last == Matched;
}

}  // namespace tin
