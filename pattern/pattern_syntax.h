// A regular expression read into a tree: the byte sets, assertions,
// sequences, alternatives and repetitions it is made of. Letter case is
// already folded into the byte sets when it is to be ignored.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/text_pattern.h"

namespace tin {

using ByteSet = std::bitset<256>;

// Conditions on the characters either side of a position.
enum class Assertion : std::uint8_t {
  LineStart,        // ^
  LineEnd,          // $
  TextStart,        // \`
  TextEnd,          // \'
  WordBoundary,     // \b
  NotWordBoundary,  // \B
  WordStart,        // \<
  WordEnd,          // \>
};

enum class NodeKind : std::uint8_t { Empty, Bytes, Assert, Sequence, Alternatives, Repeat };

inline constexpr int Unbounded = -1;

struct PatternNode {
  NodeKind kind = NodeKind::Empty;
  ByteSet bytes;           // Bytes: one byte of these
  Assertion assertion{};   // Assert
  std::vector<int> parts;  // Sequence, Alternatives; Repeat: the one repeated
  int least = 0;           // Repeat
  int most = Unbounded;    // Repeat
};

struct PatternTree {
  std::vector<PatternNode> nodes;  // a node's parts come before it
  int root = -1;
};

// The largest bound of a repetition, as the C library's regular expressions have it.
inline constexpr int MaxRepetition = 0x7fff;

// Reads `pattern`; gives the reason in words when it is not a regular expression.
std::optional<std::string> parsePattern(std::string_view pattern, PatternGrammar grammar,
                                        bool ignoreCase, PatternTree& tree);

}  // namespace tin
