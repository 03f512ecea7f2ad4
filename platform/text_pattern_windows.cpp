// The C++ library's regular expressions: the host has none of its own. Their
// extended grammar is POSIX's; '^' and '$' match only at the ends of the text
// they are given, so each line is matched on its own.
#include <regex>

#include "platform/text_pattern.h"

namespace tin {

struct CompiledPattern {
  std::regex expression;
};

std::optional<std::string> compilePattern(std::string_view pattern, bool ignoreCase,
                                          TextPattern& compiled) {
  auto made = std::make_shared<CompiledPattern>();
  auto flags = std::regex::extended | std::regex::nosubs | std::regex::optimize;
  if (ignoreCase) flags |= std::regex::icase;
  try {
    made->expression.assign(pattern.begin(), pattern.end(), flags);
  } catch (const std::regex_error& error) {
    return std::string(error.what());
  }
  compiled.compiled = std::move(made);
  return std::nullopt;
}

bool patternMatches(const TextPattern& pattern, std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(start),
                          text.begin() + static_cast<std::ptrdiff_t>(end),
                          pattern.compiled->expression)) {
      return true;
    }
    if (end == text.size()) return false;
    start = end + 1;
  }
}

}  // namespace tin
