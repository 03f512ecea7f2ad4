// Regular expressions matched against a text of several lines (its lines
// joined by LF): '^' and '$' match at the start and end of every line, and
// '.' and bracket lists never match a line end. Bytes are characters, as in
// the C locale. Extended expressions are read as grep -E reads them, basic
// ones as grep -G (with the GNU operators \|, \+ and \?); both know \b, \B,
// \<, \>, \w, \W, \s, \S, \` and \'. Back-references are refused: they alone
// would make a match take exponential time, and the search here never does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tin {

enum class PatternGrammar : unsigned char { Extended, Basic };

struct CompiledPattern;  // the program and the states found so far

struct TextPattern {
  std::shared_ptr<CompiledPattern> compiled;
};

// Compiles `pattern`; `ignoreCase` ignores the case of ASCII letters. Gives
// the reason in words when the pattern is not a regular expression.
std::optional<std::string> compilePattern(std::string_view pattern, PatternGrammar grammar,
                                          bool ignoreCase, TextPattern& compiled);

// Whether the pattern matches somewhere in `text`, in time linear in its size.
bool patternMatches(const TextPattern& pattern, std::string_view text);

}  // namespace tin
