// find: every cookie whose shown lines match, in collection and cookie order,
// in the fortune format (so that the output is a collection of its own) or one
// line a cookie. Exit codes as grep's.
#include <algorithm>
#include <string>
#include <vector>

#include "formats/cookie_exchange.h"
#include "formats/cookie_text.h"
#include "inspector/collection_reading.h"
#include "inspector/collection_sources.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/tincookie_run.h"
#include "pattern/text_pattern.h"
#include "platform/console.h"

namespace tin::inspector {
namespace {

constexpr int MatchedExitCode = 0;
constexpr int NoMatchExitCode = 1;
constexpr int TroubleExitCode = 2;

// Works in place and changes only the bytes A to Z, so the bytes of accented or other non-ASCII
// characters pass through as they are.
void lowerAscii(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
}

// Holds either a compiled pattern or a fixed string; `fixedString` says which one counts, and the
// other stays at its default.
struct Matcher {
  TextPattern pattern;
  std::string fixed;  // -F: the string, lower-case with -i
  bool fixedString = false;
  bool ignoreCase = false;

  // With -F and -i this lowers the caller's buffer, so it must be handed a scratch copy. A
  // compiled pattern needs no lowering here, since it was told about case when it was compiled.
  bool matches(std::string& lines) const {
    if (!fixedString) return patternMatches(pattern, lines);
    if (ignoreCase) lowerAscii(lines);
    return lines.find(fixed) != std::string::npos;
  }
};

void writeListLine(BufferedOutput& output, std::string_view name, std::uint64_t number,
                   CookieView cookie) {
  const std::string prefix = std::string(name) + ":" + std::to_string(number) + ": ";
  // A cookie of one line has no line end to find: `find` gives npos, and `substr` then takes the
  // whole text.
  std::string_view firstLine = cookie.text.substr(0, cookie.text.find(cookie.lineEnd));
  // In a text split at LF, a CR LF file leaves its CR on the line: "Hello\r\nWorld" is listed as
  // "Hello".
  if (cookie.lineEnd == '\n' && firstLine.ends_with('\r')) firstLine.remove_suffix(1);
  appendOutput(output, prefix.data(), prefix.size());
  appendOutput(output, firstLine.data(), firstLine.size());
  appendOutput(output, "\n", 1);
}

}  // namespace

int findCookies(std::string_view pattern, const std::vector<std::string_view>& paths,
                const FindOptions& options) {
  Matcher matcher;
  matcher.fixedString = options.fixedString;
  matcher.ignoreCase = options.ignoreCase;
  if (options.fixedString) {
    matcher.fixed = std::string(pattern);
    // Both sides have to be lowered for -i to work: "Foo" is stored as "foo" and compared with
    // lines that `matches` lowers.
    if (options.ignoreCase) lowerAscii(matcher.fixed);
  } else if (const std::optional<std::string> error = compilePattern(
                 pattern, options.basic ? PatternGrammar::Basic : PatternGrammar::Extended,
                 options.ignoreCase, matcher.pattern)) {
    showFailure("tincookie: not a regular expression: '" + std::string(pattern) + "': " + *error);
    return TroubleExitCode;
  }
  std::vector<std::string> names;
  bool whole = gatherCollections(paths, names);
  StandardOutput out;
  // Output starts only after the pattern has compiled, so a bad pattern ends the command with
  // nothing written.
  if (!startStandardOutput(out)) return TroubleExitCode;
  bool matched = false;
  std::string lines;
  for (const std::string& name : names) {
    std::uint64_t number = 0;
    CollectionVisitor visitor;
    visitor.cookie = [&](CookieView cookie) {
      // Counted before the match is tried, and also for cookies left out, so the number is the
      // cookie's place in its collection. If cookie 1 matches, 2 is left out and 3 matches, the
      // list shows 1 and 3.
      ++number;
      joinShownLines(cookie.text, cookie.lineEnd, lines);
      if (!matcher.matches(lines)) return;
      matched = true;
      if (options.listOnly) {
        writeListLine(out.output, name, number, cookie);
      } else {
        // Written from the cookie itself, not from `lines`, which may have been lowered for the
        // comparison.
        writeFortuneCookie(out.output, cookie.text, cookie.lineEnd);
      }
    };
    visitor.leftOut = [&] { ++number; };
    // The read stands left of `&&` so that it still runs once `whole` is false; the other way
    // round, one bad collection would silence those after it.
    whole = readCollection(name, visitor) == SoundExitCode && whole;
  }
  if (finishStandardOutput(out, SoundExitCode) != SoundExitCode) return TroubleExitCode;
  // Trouble outranks a match: with one unreadable collection the exit code is 2, even if cookies
  // were found and written.
  if (!whole) return TroubleExitCode;
  return matched ? MatchedExitCode : NoMatchExitCode;
}

}  // namespace tin::inspector
