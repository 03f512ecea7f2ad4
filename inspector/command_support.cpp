/*
 * Words the commands' failures in one form and carries their output through one buffer. A command
 * starts standard output, writes through the buffer, then hands its exit code to the finish, which
 * passes it on or replaces it. The finish must come last, because buffered bytes may be written
 * only then and a failed write may show only there.
 */
#include "inspector/command_support.h"

#include "inspector/tincookie_run.h"
#include "platform/console.h"
#include "platform/directory_listing.h"
#include "platform/name_lookup.h"
#include "platform/process.h"
#include "platform/standard_output.h"

namespace tin::inspector {
namespace {

constexpr std::size_t OutputBufferSize = 256 * 1024;
constexpr std::string_view DatafileExtension = ".TIN";

}  // namespace

bool namesDatafile(std::string_view name) {
  // The size test comes first so that the subtraction cannot wrap. A name that is just ".TIN"
  // counts as a datafile here.
  return name.size() >= DatafileExtension.size() &&
         equalsIgnoringCase(name.substr(name.size() - DatafileExtension.size()), DatafileExtension);
}

void reportProblem(std::string_view name, std::string_view text) {
  showFailure(std::string(name) + ": " + std::string(text));
}

void reportProblemAt(std::string_view name, std::uint64_t line, std::string_view text) {
  showFailure(std::string(name) + ":" + std::to_string(line) + ": " + std::string(text));
}

std::string openFailure(std::string_view name, DosResult result) {
  // Opening a directory can come back as a plain access denial, so the name is checked before that
  // reason is given.
  if (result == DosResult::AccessDenied && namesDirectory(name)) return "is a directory";
  return "cannot open: " + describeFailure(result);
}

bool startStandardOutput(StandardOutput& out) {
  const DosResult result = openStandardOutput(out.file);
  if (result != DosResult::Ok) {
    showFailure("tincookie: cannot write to standard output: " + describeFailure(result));
    return false;
  }
  attachOutput(out.output, out.file, OutputBufferSize, 0);
  return true;
}

int finishStandardOutput(StandardOutput& out, int exitCode) {
  const bool flushed = flushOutput(out.output);
  // The file is closed even when the flush failed; the flush failure is then the one reported, as
  // it came first.
  const DosResult closed = closeFile(out.file);
  if (!flushed || closed != DosResult::Ok) {
    // Must come before the report, or a reader that closed the pipe early would cause a message.
    endIfReaderGone();
    const DosResult failure = flushed ? closed : outputFailure(out.output);
    showFailure("tincookie: cannot write to standard output: " + describeFailure(failure));
    return NotSoundExitCode;
  }
  return exitCode;
}

DosResult readExactly(File& file, std::uint64_t position, void* bytes, std::size_t count) {
  DosResult result = seekFile(file, position);
  if (result != DosResult::Ok) return result;
  std::size_t moved = 0;
  result = readFile(file, bytes, count, moved);
  if (result != DosResult::Ok) return result;
  // A read that meets the end of the file can succeed with fewer bytes: 10 of 32 gives
  // GeneralFailure, with the buffer only partly filled.
  return moved == count ? DosResult::Ok : DosResult::GeneralFailure;
}

}  // namespace tin::inspector
