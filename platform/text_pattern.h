// Extended regular expressions as grep -E reads them, matched against a text
// of several lines (its lines joined by LF): '^' and '$' match at the start and
// end of every line, and '.' and bracket lists never match a line end. The
// host's own regular expressions where it has them, the C++ library's where
// it has not.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tin {

struct CompiledPattern;  // the host's compiled form

struct TextPattern {
  std::shared_ptr<CompiledPattern> compiled;
};

// Compiles `pattern`; `ignoreCase` ignores the case of ASCII letters. Gives
// the reason in words when the pattern is not a regular expression.
std::optional<std::string> compilePattern(std::string_view pattern, bool ignoreCase,
                                          TextPattern& compiled);

// Whether the pattern matches somewhere in `text`.
bool patternMatches(const TextPattern& pattern, std::string_view text);

}  // namespace tin
