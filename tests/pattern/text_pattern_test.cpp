// What the engine matches, the same on every host: the operators of both
// grammars, the conditions at line and word edges, bounds, bracket
// expressions, case folding, the errors, and patterns that would take a
// backtracking matcher exponential time.
#include "pattern/text_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace tin {
namespace {

constexpr PatternGrammar E = PatternGrammar::Extended;
constexpr PatternGrammar G = PatternGrammar::Basic;

struct MatchCase {
  const char* pattern;
  PatternGrammar grammar;
  bool ignoreCase;
  const char* text;
  bool matches;
};

bool matches(const char* pattern, PatternGrammar grammar, bool ignoreCase, std::string_view text) {
  TextPattern compiled;
  const std::optional<std::string> error = compilePattern(pattern, grammar, ignoreCase, compiled);
  EXPECT_FALSE(error) << pattern << ": " << error.value_or("");
  return !error && patternMatches(compiled, text);
}

TEST(TextPattern, MatchesAsGrepReadsBothGrammars) {
  const MatchCase cases[] = {
      // Alternatives: '|' extended, '\|' basic; each is the other's plain character.
      {"stitch|hands", E, false, "many hands", true},
      {"stitch|hands", G, false, "many hands", false},
      {"stitch|hands", G, false, "stitch|hands", true},
      {"stitch\\|hands", G, false, "many hands", true},
      {"stitch\\|hands", E, false, "many hands", false},
      {"stitch\\|hands", E, false, "stitch|hands", true},
      // Repetitions: + ? {} extended, \+ \? \{\} basic.
      {"ab+c", E, false, "abbbc", true},
      {"ab+c", G, false, "abbbc", false},
      {"ab+c", G, false, "ab+c", true},
      {"ab\\+c", G, false, "abbbc", true},
      {"colou?r", E, false, "color", true},
      {"colou\\?r", G, false, "color", true},
      {"a{,2}b", E, false, "xb", true},
      {"^a{,2}b", E, false, "aaab", false},
      {"^a{2,}b$", E, false, "aaab", true},
      {"^a{2}b$", E, false, "aaab", false},
      {"^a\\{2\\}b$", G, false, "aab", true},
      {"a{2}", G, false, "a{2}", true},
      {"^(ab){2}$", E, false, "abab", true},
      {"^\\(ab\\)*$", G, false, "ababab", true},
      {"(ab)", G, false, "(ab)", true},
      // '*' with nothing before it is a character in a basic expression.
      {"*a", G, false, "x*a", true},
      {"\\(*a\\)", G, false, "*a", true},
      {"^*", G, false, "*x", true},
      // An unmatched ')' is a character in an extended expression.
      {"a)", E, false, "a)", true},
      // Anchors at every line of the text, and only there.
      {"^two", E, false, "one\ntwo", true},
      {"one$", E, false, "one\ntwo", true},
      {"^one$", E, false, "one\ntwo", true},
      {"e.t", E, false, "one\ntwo", false},
      {"e[^x]t", E, false, "one\ntwo", false},
      {"e\\st", E, false, "one\ntwo", false},
      {"a^b", G, false, "a^b", true},
      {"a$b", G, false, "a$b", true},
      {"\\`one", E, false, "one\ntwo", true},
      {"\\`two", E, false, "one\ntwo", false},
      {"two\\'", E, false, "one\ntwo", true},
      {"one\\'", E, false, "one\ntwo", false},
      // Word edges.
      {"\\bthe", E, false, "other the", true},
      {"\\bthe", E, false, "other", false},
      {"\\Bthe", E, false, "other", true},
      {"\\<th", E, false, "bathe", false},
      {"he\\>", E, false, "bathe now", true},
      {"he\\>", E, false, "hen", false},
      {"\\w\\W\\w", G, false, "a-b", true},
      {"\\bx\\b", E, false, "x_y", false},
      // Bracket expressions.
      {"[[:upper:]][[:digit:]]", E, false, "xA1", true},
      {"[]x]", E, false, "]", true},
      {"[^]x]", E, false, "]x", false},
      {"[a-]", E, false, "-", true},
      {"[[.-.]]", E, false, "-", true},
      {"[[=e=]]", E, false, "e", true},
      {"[\\n]", E, false, "\\", true},
      {"[[:alpha:]-]", E, false, "-", true},
      {"[+--]", E, false, ",", true},
      {"\xC3\xA9", E, false, "caf\xC3\xA9", true},
      {"caf.$", E, false, "caf\xC3\xA9", false},  // bytes are characters
      // Case folding: before a list is negated.
      {"HANDS", E, true, "many hands", true},
      {"[^a]", E, true, "A", false},
      {"[[:upper:]]", E, true, "x", true},
      {"[a-c]x", E, true, "Bx", true},
      {"\\W", E, true, "a", false},
      // Empty alternatives and groups match the empty text.
      {"a|", E, false, "", true},
      {"()", E, false, "", true},
      {"x*", E, false, "", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(matches(c.pattern, c.grammar, c.ignoreCase, c.text), c.matches)
        << c.pattern << (c.grammar == G ? " (basic)" : "") << (c.ignoreCase ? " -i" : "") << " on "
        << ::testing::PrintToString(std::string(c.text));
  }
}

TEST(TextPattern, RefusesWhatIsNoExpressionWithTheReason) {
  struct ErrorCase {
    const char* pattern;
    PatternGrammar grammar;
    const char* reason;
  };
  const ErrorCase cases[] = {
      {"(", E, "Unmatched ( or \\("},
      {"\\(", G, "Unmatched ( or \\("},
      {"\\)", G, "Unmatched ) or \\)"},
      {"*a", E, "Invalid preceding regular expression"},
      {"a|*b", E, "Invalid preceding regular expression"},
      {"^*", E, "Invalid preceding regular expression"},
      {"a**", G, "Invalid preceding regular expression"},
      {"\\{1\\}", G, "Invalid preceding regular expression"},
      {"a{2,1}", E, "Invalid content of \\{\\}"},
      {"a{x}", E, "Invalid content of \\{\\}"},
      {"a{1", E, "Unmatched \\{"},
      {"a{99999}", E, "Regular expression too big"},
      {"(a{1000}){1000}", E, "Regular expression too big"},
      {"[a", E, "Unmatched [, [^, [:, [., or [="},
      {"[[:alpha:]", E, "Unmatched [, [^, [:, [., or [="},
      {"[[:word:]]", E, "Invalid character class name"},
      {"[[.ab.]]", E, "Invalid collation character"},
      {"[z-a]", E, "Invalid range end"},
      {"[a-[:digit:]]", E, "Invalid range end"},
      {"a\\", E, "Trailing backslash"},
      {"\\(a\\)\\1", G, "back-references (\\1 to \\9) are not supported"},
      {"(a)\\1", E, "back-references (\\1 to \\9) are not supported"},
  };
  for (const ErrorCase& c : cases) {
    TextPattern compiled;
    const std::optional<std::string> error = compilePattern(c.pattern, c.grammar, false, compiled);
    EXPECT_EQ(error.value_or("(compiled)"), c.reason) << c.pattern;
  }
  // Nesting deep enough to end a recursive reader's stack is refused, not followed.
  TextPattern compiled;
  EXPECT_TRUE(
      compilePattern(std::string(100000, '(') + std::string(100000, ')'), E, false, compiled));
  EXPECT_TRUE(compilePattern("a" + std::string(100000, '*'), E, false, compiled));
}

// Patterns that send a backtracking matcher down every way of splitting the
// text, on texts long enough that it would not come back; and one whose
// automaton has more states than are kept at once, so that they are forgotten
// and found again mid-text.
TEST(TextPattern, TakesLinearTimeWhateverThePattern) {
  const std::string as(100000, 'a');
  EXPECT_FALSE(matches("(a|a)*b", E, false, as));
  EXPECT_FALSE(matches("(a*)*b", E, false, as));
  EXPECT_FALSE(matches("^(a|aa)+$", E, false, as + "b"));
  EXPECT_TRUE(matches("(a?){30}a{30}", E, false, std::string(30, 'a')));
  EXPECT_FALSE(matches("\\(a*\\)*\\(x\\|y\\)", G, false, as));

  // Whether the 14th byte from the end is 'a': 2^14 states for the automaton.
  std::string text;
  std::uint32_t seed = 1;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += (seed >> 16) % 2 == 0 ? 'a' : 'b';
  }
  TextPattern compiled;
  ASSERT_FALSE(compilePattern("a[ab]{13}$", E, false, compiled));
  for (std::size_t end = text.size() - 1000; end <= text.size(); end += 50) {
    const std::string_view prefix(text.data(), end);
    EXPECT_EQ(patternMatches(compiled, prefix), prefix[end - 14] == 'a') << end;
  }
}

}  // namespace
}  // namespace tin
