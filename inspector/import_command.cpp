// import: a host text file (fortune format or paragraphs, LF or CR LF line
// ends) as a cookie text file on standard output. The file is read in pieces,
// one cookie held at a time; it is read a second time when the separators must
// be known first (the file decides them) or when, with --strict, nothing may be
// written before every cookie is known to fit. What cannot be read twice (a
// pipe) is copied into a scratch file first, and held in memory only where
// no scratch file can be made or written. With -o the text goes to a file
// under a temporary name, which takes the file's name only when whole.
#include <memory>
#include <string>

#include "formats/cookie_exchange.h"
#include "formats/cookie_text.h"
#include "formats/host_text_import.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/tincookie_run.h"
#include "platform/file_replacement.h"
#include "platform/standard_output.h"

namespace tin::inspector {
namespace {

constexpr std::size_t ReadSize = 256 * 1024;

// The file, read front to back as often as needed.
struct ImportSource {
  File file;
  bool rereadable = false;
  std::string whole;  // a source that cannot be read again and found no scratch file
  std::unique_ptr<char[]> buffer;
};

// Reads up to the end rather than trusting the size: a pipe has none.
DosResult readWhole(ImportSource& source) {
  for (;;) {
    const std::size_t filled = source.whole.size();
    source.whole.resize(filled + ReadSize);
    std::size_t moved = 0;
    const DosResult result = readFile(source.file, source.whole.data() + filled, ReadSize, moved);
    source.whole.resize(filled + moved);
    if (result != DosResult::Ok || moved == 0) return result;
  }
}

// The source copied into a scratch file, which then stands in for it, so that
// memory stays bounded by a cookie whatever size comes in. What went aside
// before a failed scratch write comes back into memory, with the rest.
DosResult keepAside(ImportSource& source) {
  File scratch;
  if (createScratchFile(scratch) != DosResult::Ok) return readWhole(source);
  source.buffer = std::make_unique_for_overwrite<char[]>(ReadSize);
  char* const piece = source.buffer.get();
  std::size_t keptAside = 0;
  for (;;) {
    std::size_t moved = 0;
    const DosResult result = readFile(source.file, piece, ReadSize, moved);
    if (result != DosResult::Ok) return result;
    if (moved == 0) break;
    std::size_t written = 0;
    if (writeFile(scratch, piece, moved, written) != DosResult::Ok || written != moved) {
      source.whole.resize(keptAside);
      std::size_t readBack = 0;
      DosResult back = seekFile(scratch, 0);
      if (back == DosResult::Ok) back = readFile(scratch, source.whole.data(), keptAside, readBack);
      if (back == DosResult::Ok && readBack != keptAside) back = DosResult::GeneralFailure;
      if (back != DosResult::Ok) return back;
      source.whole.append(piece, moved);
      return readWhole(source);
    }
    keptAside += moved;
  }
  source.file = std::move(scratch);
  source.rereadable = true;
  return DosResult::Ok;
}

DosResult openSource(std::string_view name, ImportSource& source, bool& opened) {
  opened = false;
  const DosResult result =
      name == "-" ? openStandardInput(source.file) : openFile(name, FileAccess::Read, source.file);
  if (result != DosResult::Ok) return result;
  opened = true;
  std::uint64_t size = 0;
  source.rereadable =
      fileSize(source.file, size) == DosResult::Ok && seekFile(source.file, 0) == DosResult::Ok;
  if (source.rereadable) {
    source.buffer = std::make_unique_for_overwrite<char[]>(ReadSize);
    return DosResult::Ok;
  }
  return keepAside(source);
}

// Hands the file to `take` front to back, piece by piece, until `take` says
// it has seen enough.
template <typename Take>
DosResult readPieces(ImportSource& source, Take take) {
  if (!source.rereadable) {
    take(std::string_view(source.whole));
    return DosResult::Ok;
  }
  DosResult result = seekFile(source.file, 0);
  while (result == DosResult::Ok) {
    std::size_t moved = 0;
    result = readFile(source.file, source.buffer.get(), ReadSize, moved);
    if (result != DosResult::Ok || moved == 0) break;
    if (!take(std::string_view(source.buffer.get(), moved))) break;
  }
  return result;
}

std::string cookies(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " cookie" : " cookies");
}

void reportChanges(std::string_view name, const HostTextImport& importer) {
  if (importer.cookiesWithBlankedLines > 0) {
    reportProblem(name, cookies(importer.cookiesWithBlankedLines) +
                            " with empty lines: each empty line became a line of one blank");
  }
  if (importer.cookiesWithEdgeLinesDropped > 0) {
    reportProblem(name, cookies(importer.cookiesWithEdgeLinesDropped) +
                            " with empty lines at the start or end: those lines were dropped");
  }
}

void reportLeftOut(std::string_view name, const HostTextImport& importer, bool strict) {
  reportProblem(name, cookies(importer.cookiesKept) + " kept, " +
                          std::to_string(importer.cookiesLeftOut) + " left out" +
                          (strict ? ": nothing written (--strict)" : ""));
}

int failedRead(std::string_view name, DosResult result) {
  reportProblem(name, "cannot read: " + describeFailure(result));
  return NotSoundExitCode;
}

}  // namespace

int importHostFile(std::string_view name, const ImportOptions& options) {
  ImportSource source;
  bool opened = false;
  if (const DosResult result = openSource(name, source, opened); result != DosResult::Ok) {
    reportProblem(name,
                  opened ? "cannot read: " + describeFailure(result) : openFailure(name, result));
    return NotSoundExitCode;
  }
  bool fortune = options.separator == CookieSeparator::Percent;
  // Paragraphs: the file's own description. When the file decides, it is
  // looked for in the same reading: a file without a '%' line is read to its
  // end for it anyway.
  DescriptionSearch found;
  bool descriptionSearched = false;
  if (options.separator == CookieSeparator::Decide) {
    PercentLineSearch search;
    const DosResult result = readPieces(source, [&](std::string_view piece) {
      searchPercentLine(search, piece);
      if (!found.done) searchDescription(found, piece);
      return !search.found;
    });
    if (result != DosResult::Ok) return failedRead(name, result);
    finishPercentLineSearch(search);
    fortune = search.found;
    if (!fortune) finishDescriptionSearch(found);
    descriptionSearched = !fortune;
  }
  const auto leaveOut = [&](const LeftOutCookie& cookie) {
    reportProblemAt(name, cookie.sourceLine, "cookie left out: " + cookie.reason);
  };
  if (options.strict) {
    HostTextImport trial;
    trial.fortune = fortune;
    trial.skipsDescription = !fortune;
    trial.leaveOut = leaveOut;
    const DosResult result = readPieces(source, [&](std::string_view piece) {
      importHostBytes(trial, piece);
      return true;
    });
    if (result != DosResult::Ok) return failedRead(name, result);
    finishHostImport(trial);
    if (trial.cookiesLeftOut > 0) {
      reportChanges(name, trial);
      reportLeftOut(name, trial, true);
      return NotSoundExitCode;
    }
  }

  StandardOutput out;
  FileReplacement replacement;
  const bool toFile = !options.output.empty();
  if (toFile) {
    // The file the text replaces, perhaps the only good copy, stays until the new one is whole.
    const DosResult begun = beginReplacement(options.output, Durability::Synced, replacement);
    if (begun != DosResult::Ok) {
      reportProblem(options.output, "cannot write: " + describeFailure(begun));
      return NotSoundExitCode;
    }
  } else if (!startStandardOutput(out)) {
    return NotSoundExitCode;
  }
  CookieTextWriter writer;
  startWriter(writer, toFile ? replacement.file : out.file);
  // Paragraphs: the file's own description, unless one is given.
  if (!fortune && !descriptionSearched) {
    const DosResult searched = readPieces(source, [&](std::string_view piece) {
      searchDescription(found, piece);
      return !found.done;
    });
    if (searched != DosResult::Ok) return failedRead(name, searched);
    finishDescriptionSearch(found);
  }
  Description description;
  assignText(description, options.description.empty() && found.found
                              ? std::string_view(found.description)
                              : options.description);
  writeDescription(writer, description);
  HostTextImport importer;
  importer.fortune = fortune;
  importer.skipsDescription = !fortune;
  importer.leaveOut = leaveOut;
  importer.keep = [&](std::string_view cookieLines, std::uint64_t) {
    writeCookieLines(writer, cookieLines);
  };
  // Paragraphs in which no line begins a cookie (every line empty or a
  // description) have no more to give.
  DosResult result = DosResult::Ok;
  if (fortune || found.done) {
    result = readPieces(source, [&](std::string_view piece) {
      importHostBytes(importer, piece);
      return true;
    });
  }
  int exitCode = SoundExitCode;
  if (found.refusedLine != 0) {
    reportProblemAt(name, found.refusedLine, "description left out: it holds a CR or Ctrl-Z");
    exitCode = NotSoundExitCode;
  }
  if (result != DosResult::Ok) {
    exitCode = failedRead(name, result);
  } else {
    finishHostImport(importer);
    reportChanges(name, importer);
    if (importer.cookiesLeftOut > 0) {
      reportLeftOut(name, importer, false);
      exitCode = NotSoundExitCode;
    }
  }
  const DosResult finished = finishWriter(writer);
  if (toFile) {
    // A read that failed leaves the text unfinished: the file keeps what it held.
    if (result != DosResult::Ok) return exitCode;
    const DosResult committed =
        finished != DosResult::Ok ? finished : commitReplacement(replacement);
    if (committed != DosResult::Ok) {
      reportProblem(options.output, "cannot write: " + describeFailure(committed));
      return NotSoundExitCode;
    }
    return exitCode;
  }
  if (finished != DosResult::Ok) {
    failOutput(out.output, outputFailure(writer.output));
  }
  return finishStandardOutput(out, exitCode);
}

}  // namespace tin::inspector
