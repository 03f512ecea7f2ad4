// import: a host text file (fortune format or paragraphs, LF or CR LF line
// ends; "-" for standard input) as a cookie text file on standard output. The file is read whole:
// with --strict nothing may be written before every cookie is known to fit.
#include <string>

#include "formats/cookie_exchange.h"
#include "formats/cookie_text.h"
#include "formats/host_text_import.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/tincookie_run.h"
#include "platform/standard_output.h"

namespace tin {
namespace {

// Reads up to the end rather than trusting the size: a pipe has none.
DosResult readWholeFile(std::string_view name, std::string& bytes, bool& opened) {
  constexpr std::size_t ReadSize = 256 * 1024;
  File file;
  opened = false;
  DosResult result = name == "-" ? openStandardInput(file) : openFile(name, FileAccess::Read, file);
  if (result != DosResult::Ok) return result;
  opened = true;
  std::uint64_t size = 0;
  if (fileSize(file, size) == DosResult::Ok) bytes.reserve(static_cast<std::size_t>(size));
  for (;;) {
    const std::size_t filled = bytes.size();
    bytes.resize(filled + ReadSize);
    std::size_t moved = 0;
    result = readFile(file, bytes.data() + filled, ReadSize, moved);
    bytes.resize(filled + moved);
    if (result != DosResult::Ok || moved == 0) break;
  }
  const DosResult closed = closeFile(file);
  return result != DosResult::Ok ? result : closed;
}

std::string cookies(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " cookie" : " cookies");
}

}  // namespace

int importHostFile(std::string_view name, const ImportOptions& options) {
  std::string bytes;
  bool opened = false;
  if (const DosResult result = readWholeFile(name, bytes, opened); result != DosResult::Ok) {
    reportProblem(name, (opened ? "cannot read: " : "cannot open: ") + describeFailure(result));
    return NotSoundExitCode;
  }
  const ImportedText text = importHostText(bytes, options.separator);
  for (const LeftOutCookie& cookie : text.leftOut) {
    reportProblemAt(name, cookie.sourceLine, "cookie left out: " + cookie.reason);
  }
  if (text.cookiesWithBlankedLines > 0) {
    reportProblem(name, cookies(text.cookiesWithBlankedLines) +
                            " with empty lines: each empty line became a line of one blank");
  }
  if (text.cookiesWithEdgeLinesDropped > 0) {
    reportProblem(name, cookies(text.cookiesWithEdgeLinesDropped) +
                            " with empty lines at the start or end: those lines were dropped");
  }
  if (!text.leftOut.empty()) {
    reportProblem(name, cookies(text.cookies.size()) + " kept, " +
                            std::to_string(text.leftOut.size()) + " left out" +
                            (options.strict ? ": nothing written (--strict)" : ""));
    if (options.strict) return NotSoundExitCode;
  }

  StandardOutput out;
  if (!startStandardOutput(out)) return NotSoundExitCode;
  CookieTextWriter writer;
  startWriter(writer, out.file);
  Description description;
  // A description given on the command line wins over the file's own.
  assignText(description, options.description.empty() && text.hasDescription ? text.description
                                                                             : options.description);
  writeDescription(writer, description);
  for (const ImportedCookie& cookie : text.cookies) {
    writeCookieLines(writer, text.lines.data() + cookie.firstLine, cookie.lineCount);
  }
  if (finishWriter(writer) != DosResult::Ok) {
    out.output.failed = true;
    out.output.failure = writer.output.failure;
  }
  return finishStandardOutput(out, text.leftOut.empty() ? SoundExitCode : NotSoundExitCode);
}

}  // namespace tin
