// check: a cookie text file as TinFill would read it, a datafile against its
// own header and index. Problems go to standard error, one summary line per
// file to standard output.
#include <memory>
#include <optional>
#include <string>

#include "formats/datafile_check.h"
#include "formats/text_check.h"
#include "inspector/collection_kind.h"
#include "inspector/collection_reading.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/fortune_collection.h"
#include "inspector/tincookie_run.h"
#include "platform/console.h"

namespace tin::inspector {
namespace {

constexpr std::size_t ReadSize = 256 * 1024;
constexpr std::string_view ImportHint = "; bring the file in with 'tincookie import'";

std::string problemCount(std::size_t count) {
  if (count == 0) return "no problems";
  return std::to_string(count) + (count == 1 ? " problem" : " problems");
}

// Every cookie's body, judged by what a trip through text would do to it: the
// bodies are read through the collection reader, which reports each cookie
// that lies inside the header or index or that the trip changes. Entries and
// bodies beyond the end are the index check's, not reported again here.
int checkCookies(std::string_view name, File& file, std::uint64_t size, const CookieHeader& header,
                 std::size_t& problems) {
  constexpr std::size_t ShownCookies = 20;
  std::size_t found = 0;
  const DosResult result = forEachDatafileCookie(
      file, size, header, [&](std::uint64_t number, std::uint32_t offset, std::string_view text) {
        const std::optional<CookieProblem> problem = cookieProblem(header, number, offset, text);
        if (!problem) return;
        if (found++ < ShownCookies) {
          std::string line = problem->text;
          if (!problem->damage) line += ": it changes when the datafile is turned back into text";
          reportProblem(name, line);
        }
      });
  if (result != DosResult::Ok) {
    reportProblem(name, "cannot read: " + describeFailure(result));
    return NotSoundExitCode;
  }
  if (found > ShownCookies) {
    reportProblem(name, std::to_string(found - ShownCookies) + " more cookies like these");
  }
  problems += found;
  return SoundExitCode;
}

// A console line, ended as showLine ends one, through the output whose failed
// write the run reports.
void showSummary(BufferedOutput& out, const std::string& line) {
  const std::string_view end = consoleLineEnd();
  appendOutput(out, line.data(), line.size());
  appendOutput(out, end.data(), end.size());
  // Each file's line as soon as it is known, among the problems on standard error.
  (void)flushOutput(out);
}

int checkTextFile(std::string_view name, File& file, BufferedOutput& out) {
  TextCheck check;
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(ReadSize);
  for (;;) {
    std::size_t moved = 0;
    const DosResult result = readFile(file, buffer.get(), ReadSize, moved);
    if (result != DosResult::Ok) {
      reportProblem(name, "cannot read: " + describeFailure(result));
      return NotSoundExitCode;
    }
    if (moved == 0) break;
    checkTextBytes(check, buffer.get(), moved);
    if (check.ended) break;
  }
  std::uint64_t size = 0;
  if (const DosResult result = fileSize(file, size); result != DosResult::Ok) {
    reportProblem(name, "cannot read: " + describeFailure(result));
    return NotSoundExitCode;
  }
  finishTextCheck(check, size);
  for (const TextFinding& finding : check.findings) {
    std::string text = finding.message;
    if (finding.problem == TextProblem::PercentLines) text += ImportHint;
    if (finding.line == 0) {
      reportProblem(name, text);
    } else {
      reportProblemAt(name, finding.line, text);
    }
  }
  std::string summary = std::string(name) + ": " + std::to_string(check.cookies) +
                        (check.cookies == 1 ? " cookie, " : " cookies, ");
  // Control characters as '?': the summary is one line.
  std::string description = check.description;
  for (char& c : description) c = static_cast<unsigned char>(c) < 32 ? '?' : c;
  summary += description.empty() ? "no description" : "description \"" + description + "\"";
  showSummary(out, summary + ", " + problemCount(check.findings.size()));
  return check.findings.empty() ? SoundExitCode : NotSoundExitCode;
}

int checkDatafile(std::string_view name, File& file, BufferedOutput& out) {
  std::uint64_t size = 0;
  DosResult result = fileSize(file, size);
  EncodedHeader header{};
  std::size_t moved = 0;
  if (result == DosResult::Ok) result = readFile(file, header.data(), header.size(), moved);
  if (result != DosResult::Ok) {
    reportProblem(name, "cannot read: " + describeFailure(result));
    return NotSoundExitCode;
  }
  DatafileCheck check;
  startDatafileCheck(check, header.data(), moved, size);
  // Whole entries at a time, up to the end of the index that is really there.
  const std::size_t entrySize = indexEntrySize(check.layout);
  const std::size_t chunkSize = entrySize * (ReadSize / IndexEntrySize);
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(chunkSize);
  for (std::uint64_t left = indexBytesWanted(check); left > 0;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunkSize));
    result = readFile(file, buffer.get(), wanted, moved);
    if (result == DosResult::Ok && moved != wanted) result = DosResult::GeneralFailure;
    if (result != DosResult::Ok) {
      reportProblem(name, "cannot read: " + describeFailure(result));
      return NotSoundExitCode;
    }
    checkIndexBytes(check, buffer.get(), wanted);
    left -= wanted;
  }
  finishDatafileCheck(check);
  for (const std::string& problem : check.problems) reportProblem(name, problem);
  std::size_t problems = check.problems.size();
  if (check.headerWhole) {
    const int walked = checkCookies(name, file, size, check.header, problems);
    if (walked != SoundExitCode) return walked;
  }
  const std::string verdict = problems == 0 ? "whole" : problemCount(problems);
  showSummary(out, std::string(name) + ": layout " + std::to_string(check.header.version) +
                       (check.layout == Layout::Current ? "" : " (earlier)") + ", " +
                       std::to_string(check.header.cookieCount) +
                       (check.header.cookieCount == 1 ? " cookie, " : " cookies, ") + verdict);
  return problems == 0 ? SoundExitCode : NotSoundExitCode;
}

// A fortune file: its cookies counted as strfile counts them, and strfile's
// index beside it, where there is one, against them: a stale index makes
// fortune show pieces of other cookies.
int checkFortuneFile(std::string_view name, BufferedOutput& out) {
  FortuneSource source;
  if (!openFortuneSource(name, source)) return NotSoundExitCode;
  std::uint64_t count = 0;
  if (!forEachFortuneCookie(name, source, [&](const std::string&) {
        ++count;
        return true;
      })) {
    return NotSoundExitCode;
  }
  const std::string index = strfileIndexName(name);
  std::string verdict = "no strfile index";
  bool sound = true;
  if (source.header.version != 0) {
    verdict = "strfile's index agrees";
    if ((source.header.flags & (StrfileRandom | StrfileOrdered)) != 0) {
      verdict = "strfile's index is shuffled or sorted: numbered in file order";
    } else if (!source.indexed || source.header.count != count) {
      reportProblem(index, "out of date: it counts " + std::to_string(source.header.count) +
                               " cookies or ends elsewhere than the file; run strfile again");
      verdict = "1 problem";
      sound = false;
    }
  }
  showSummary(out, std::string(name) + ": fortune file, " + std::to_string(count) +
                       (count == 1 ? " cookie, " : " cookies, ") + verdict);
  return sound ? SoundExitCode : NotSoundExitCode;
}

}  // namespace

int checkFiles(const std::vector<std::string_view>& names) {
  StandardOutput out;
  if (!startStandardOutput(out)) return NotSoundExitCode;
  int exitCode = SoundExitCode;
  for (const std::string_view name : names) {
    File file;
    const DosResult opened = openFile(name, FileAccess::Read, file);
    int fileExit = NotSoundExitCode;
    const KindOfCollection kind =
        opened == DosResult::Ok ? collectionKind(name) : KindOfCollection{};
    if (kind.kind == CollectionKind::Refused) {
      reportProblem(name, kind.refusal);
    } else if (kind.kind == CollectionKind::Fortune) {
      fileExit = checkFortuneFile(name, out.output);
    } else if (opened != DosResult::Ok) {
      reportProblem(name, openFailure(name, opened));
    } else {
      fileExit = namesDatafile(name) ? checkDatafile(name, file, out.output)
                                     : checkTextFile(name, file, out.output);
      (void)closeFile(file);
    }
    if (fileExit != SoundExitCode) exitCode = fileExit;
  }
  // A summary that never arrived is a failure, as for the other commands.
  return finishStandardOutput(out, exitCode);
}

}  // namespace tin::inspector
