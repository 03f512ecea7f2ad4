// text and export: a whole collection on standard output, as a cookie text
// file (what UNTIN writes) or in the fortune format.
#include <string>

#include "formats/cookie_exchange.h"
#include "formats/cookie_text.h"
#include "inspector/collection_kind.h"
#include "inspector/collection_reading.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/tincookie_run.h"

namespace tin::inspector {

int writeText(std::string_view name) {
  // A fortune file's cookies are brought in as import brings them, with what
  // the cookie text file cannot hold reported and left out.
  if (collectionKind(name).kind == CollectionKind::Fortune) {
    ImportOptions options;
    options.separator = CookieSeparator::Percent;
    return importHostFile(name, options);
  }
  StandardOutput out;
  if (!startStandardOutput(out)) return NotSoundExitCode;
  CookieTextWriter writer;
  startWriter(writer, out.file);
  CollectionVisitor visitor;
  visitor.description = [&](std::string_view description) {
    Description stored;
    assignText(stored, description);
    writeDescription(writer, stored);
  };
  visitor.cookie = [&](CookieView cookie) { writeCookieText(writer, cookie.text); };
  visitor.judgeTrip = true;
  const int exitCode = readCollection(name, visitor);
  if (finishWriter(writer) != DosResult::Ok) {
    failOutput(out.output, outputFailure(writer.output));
  }
  return finishStandardOutput(out, exitCode);
}

int exportFortunes(std::string_view name) {
  StandardOutput out;
  if (!startStandardOutput(out)) return NotSoundExitCode;
  CollectionVisitor visitor;
  std::uint64_t number = 0;
  bool leftOut = false;
  visitor.cookie = [&](CookieView cookie) {
    ++number;
    // A line of only '%' would end the cookie there in the fortune format.
    if (holdsPercentLine(cookie.text, cookie.lineEnd)) {
      reportProblem(name, "cookie " + std::to_string(number) +
                              " left out: it holds a line of only '%', which would split it in "
                              "two");
      leftOut = true;
      return;
    }
    writeFortuneCookie(out.output, cookie.text, cookie.lineEnd);
  };
  const int exitCode = readCollection(name, visitor);
  return finishStandardOutput(out, leftOut ? NotSoundExitCode : exitCode);
}

}  // namespace tin::inspector
