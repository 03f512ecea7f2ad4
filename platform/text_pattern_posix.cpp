// regcomp and regexec: on glibc about ten times as fast as std::regex on
// short texts, which keeps find within a small factor of grep.
#include <regex.h>

#include "platform/text_pattern.h"

namespace tin {

struct CompiledPattern {
  regex_t expression{};
  ~CompiledPattern() { regfree(&expression); }
};

std::optional<std::string> compilePattern(std::string_view pattern, bool ignoreCase,
                                          TextPattern& compiled) {
  auto made = std::make_shared<CompiledPattern>();
  const std::string terminated(pattern);
  const int flags = REG_EXTENDED | REG_NOSUB | REG_NEWLINE | (ignoreCase ? REG_ICASE : 0);
  if (const int error = regcomp(&made->expression, terminated.c_str(), flags); error != 0) {
    char reason[256];
    regerror(error, &made->expression, reason, sizeof reason);
    // regcomp leaves nothing to free when it fails; the record must not free it again.
    made->expression = regex_t{};
    made.reset();
    return std::string(reason);
  }
  compiled.compiled = std::move(made);
  return std::nullopt;
}

bool patternMatches(const TextPattern& pattern, std::string_view text) {
  // REG_STARTEND: the text needs no terminating zero, and may hold one.
  regmatch_t range{};
  range.rm_so = 0;
  range.rm_eo = static_cast<regoff_t>(text.size());
  const char* start = text.empty() ? "" : text.data();
  return regexec(&pattern.compiled->expression, start, 1, &range, REG_STARTEND) == 0;
}

}  // namespace tin
