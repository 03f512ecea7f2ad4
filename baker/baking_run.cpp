// Reads every cookie into the work file while the index waits in memory, then
// writes the datafile front to back under a temporary name: header (dataOffset
// still 0), index, data area copied from the work file, and last the header
// again with dataOffset, so that a datafile cut off at any point carries the
// mark of an incomplete file. Only the whole datafile takes the name, so an
// earlier datafile stays as it was until then.
#include "baker/baking_run.h"

#include <memory>
#include <string>
#include <vector>

#include "baker/baking_checks.h"
#include "baker/base_name.h"
#include "baker/help.h"
#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "formats/text_check.h"
#include "platform/buffered_output.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_replacement.h"
#include "platform/process.h"

namespace tin::baker {
namespace {

constexpr std::string_view BannerLine1 =
    "TinFill 2.1 - bakes cookie text files into cookie datafiles. No warranty of any kind.";
constexpr std::string_view BannerLine2 =
    "Written by the TinFill developers <tinfill@example.org>, last revised 2026-12-16.";

constexpr std::string_view CookieWriteFailure = "Couldn't write cookie.. Disk full?";
constexpr std::string_view HeaderWriteFailure = "Couldn't write header.. Disk full?";
constexpr std::string_view IndexWriteFailure = "Couldn't write Index.. Disk full?";
constexpr std::string_view CopyFailure = "Couldn't copy cookies.. Disk full?";

constexpr std::size_t OutputBufferSize = 256 * 1024;
static_assert(OutputBufferSize >= MaxCookieBodySize,
              "a cookie is scrambled straight into the buffer");

struct BakingRun {
  BaseName base;
  CookieTextReader reader;
  File workFile;
  BufferedOutput workOutput;
  FileReplacement datafile;
  BufferedOutput datafileOutput;
  // Offsets are the running sum of the lengths, so the lengths are the whole index.
  std::vector<std::uint16_t> cookieLengths;
  std::uint64_t dataSize = 0;
  CookieHeader header;
  // A regular text file is checked as it is read, for the note on the places
  // that baking changes, which 'tincookie check' then lists from the file (a
  // FIFO's bytes are gone once read: no note). `textSize` holds its size.
  bool textChecked = false;
  TextCheck textCheck;
  std::uint64_t textSize = 0;
};

std::string fileName(const BakingRun& run, std::string_view extension) {
  return run.base.lookup + std::string(extension);
}

std::uint32_t dataOffsetFor(std::uint64_t cookieCount) {
  return static_cast<std::uint32_t>(indexEntryPosition(Layout::Current, cookieCount + 1));
}

// The reading phase failed: nothing but the work file was made, and it goes.
int failReading(BakingRun& run, std::string_view line) {
  showFailure(line);
  (void)closeReader(run.reader);
  (void)closeFile(run.workFile);
  (void)eraseFile(fileName(run, ".$$$"));
  return BakingFailedExitCode;
}

// The datafile did not come whole: its temporary goes (the replacement
// abandons itself), and whatever stood under its name stays. The work file
// stays with every cookie body, unless the copy from it failed.
int failDatafile(BakingRun& run, std::string_view line) {
  showFailure(line);
  abandonReplacement(run.datafile);
  return BakingFailedExitCode;
}

int failCopy(BakingRun& run) {
  (void)closeFile(run.workFile);
  (void)eraseFile(fileName(run, ".$$$"));
  return failDatafile(run, CopyFailure);
}

// A buffered write of the header and index failed: the step that owns the
// first byte that did not land reports it.
int failDatafileWrite(BakingRun& run) {
  const std::uint64_t lost = firstLostByte(run.datafileOutput);
  return failDatafile(run, lost < HeaderSize ? HeaderWriteFailure : IndexWriteFailure);
}

// Opens the text file, creates the work file and scrambles every cookie into
// it. Returns 0 when the reading is done, else the exit code of the failure it
// reported.
int readCookies(BakingRun& run) {
  const std::string textName = fileName(run, ".DAT");
  if (openReader(run.reader, textName) != DosResult::Ok) {
    showFailure("Couldn't find " + run.base.shown + ".DAT");
    return BakingFailedExitCode;
  }
  FileKind textKind = FileKind::Regular;
  run.textChecked =
      fileKind(run.reader.file, textKind) == DosResult::Ok && textKind == FileKind::Regular;
  // strfile's binary index under the text file's name bakes into a datafile of garbage.
  if (run.textChecked && isFortuneIndexFile(textName)) {
    showFailure(run.base.shown +
                ".DAT is the index of a fortune file: bring the fortune file in "
                "with 'tincookie import'");
    (void)closeReader(run.reader);
    return BakingFailedExitCode;
  }
  if (createWorkFile(fileName(run, ".$$$"), run.workFile) != DosResult::Ok) {
    showFailure("Couldn't create " + run.base.shown + ".$$$");
    (void)closeReader(run.reader);
    return BakingFailedExitCode;
  }
  attachOutput(run.workOutput, run.workFile, OutputBufferSize, 0);
  if (run.textChecked) {
    // The check sees every byte the reader reads, so the file is read once.
    startReader(run.reader, [&run, fromFile = textFileSource(run.reader.file)](
                                std::uint8_t* to, std::size_t count, std::size_t& moved) {
      const DosResult result = fromFile(to, count, moved);
      if (result == DosResult::Ok) checkTextBytes(run.textCheck, to, moved);
      return result;
    });
  }

  auto cookie = std::make_unique<CookieText>();
  for (;;) {
    const ReadOutcome outcome = readCookie(run.reader, *cookie);
    if (outcome == ReadOutcome::EndOfInput) break;
    if (outcome == ReadOutcome::ReadFailed) {
      return failReading(run, "Couldn't read " + run.base.shown + ".DAT");
    }
    if (cookie->length > MaxCookieBodySize) {
      return failReading(run, "Cookie too long at line " + std::to_string(cookie->firstLine) +
                                  ".. Limit is 65535 bytes");
    }
    if (currentLayoutSize(run.cookieLengths.size() + 1, run.dataSize + cookie->length) >
        MaxDatafileSize) {
      return failReading(run, "Collection too large.. Limit is 2147483647 bytes");
    }
    const auto length = static_cast<std::uint16_t>(cookie->length);
    std::uint8_t* room = outputRoom(run.workOutput, length);
    if (room == nullptr) return failReading(run, CookieWriteFailure);
    scrambleInto(room, cookie->bytes.data(), length);
    addToOutput(run.workOutput, length);
    run.cookieLengths.push_back(length);
    run.dataSize += length;
  }
  if (!flushOutput(run.workOutput)) return failReading(run, CookieWriteFailure);
  // Every body is in: from here on the work file outlives a failure, as it
  // always has. It stays open until the copy, so that no other file can take
  // its place under the name in between.
  keepWorkFile();
  run.header.description = run.reader.description;
  if (run.textChecked && fileSize(run.reader.file, run.textSize) != DosResult::Ok) {
    run.textChecked = false;  // the note needs the size: without it, none
  }
  (void)closeReader(run.reader);
  return BakedExitCode;
}

// The datafile from front to back, then the work file erased.
int writeDatafile(BakingRun& run) {
  const DosResult begun = beginReplacement(fileName(run, ".TIN"), Durability::Fast, run.datafile);

  const auto cookieCount = static_cast<std::uint32_t>(run.cookieLengths.size());
  assignText(run.header.title, DatafileTitle);
  run.header.version = CurrentVersion;
  run.header.cookieCount = cookieCount;
  showLine("Found " + std::to_string(cookieCount) + " cookies. Writing cookie-file..");
  // Whatever stands under that name (a directory, a read-only file) is not ours.
  if (begun != DosResult::Ok) return failDatafile(run, HeaderWriteFailure);

  File& datafile = run.datafile.file;
  if (seekFile(datafile, 0) != DosResult::Ok) return failDatafile(run, HeaderWriteFailure);
  BufferedOutput& out = run.datafileOutput;
  attachOutput(out, datafile, OutputBufferSize, 0);
  const EncodedHeader incompleteHeader = encodeHeader(run.header);
  appendOutput(out, incompleteHeader.data(), incompleteHeader.size());
  IndexEntry entry;
  for (const std::uint16_t length : run.cookieLengths) {
    entry.length = length;
    const EncodedIndexEntry bytes = encodeIndexEntry(entry);
    appendOutput(out, bytes.data(), bytes.size());
    entry.offset += length;
  }
  const EncodedIndexEntry trailingEntry{};
  appendOutput(out, trailingEntry.data(), trailingEntry.size());
  run.header.dataOffset = dataOffsetFor(cookieCount);
  if (!flushOutput(out)) return failDatafileWrite(run);

  if (seekFile(run.workFile, 0) != DosResult::Ok) return failCopy(run);
  std::uint64_t copied = 0;
  if (copyFileBytes(run.workFile, datafile, run.dataSize, copied) != DosResult::Ok ||
      copied != run.dataSize) {
    return failCopy(run);
  }

  const EncodedHeader finalHeader = encodeHeader(run.header);
  std::size_t moved = 0;
  DosResult result = writeFileAt(datafile, 0, finalHeader.data(), finalHeader.size(), moved);
  if (result == DosResult::Ok && moved != finalHeader.size()) result = DosResult::DiskFull;
  if (result == DosResult::Ok) result = commitReplacement(run.datafile);
  if (result != DosResult::Ok) {
    if (isOpen(run.workFile)) (void)closeFile(run.workFile);
    // A datafile another program holds open is no full disk: the line says which it is.
    if (result == DosResult::SharingViolation) {
      return failDatafile(
          run, "Couldn't write header.. " + run.base.shown + ".TIN is in use by another program");
    }
    return failDatafile(run, HeaderWriteFailure);
  }
  // The datafile is whole: a work file that will not go away changes nothing.
  (void)closeFile(run.workFile);
  (void)eraseFile(fileName(run, ".$$$"));
  return BakedExitCode;
}

int bake(std::string_view argument) {
  BakingRun run;
  run.base = deriveBaseName(argument);
  showLine("");
  showLine("Baking " + run.base.shown + ".DAT into " + run.base.shown + ".TIN ..");

  const int readResult = readCookies(run);
  if (readResult != BakedExitCode) return readResult;
  // An emptied text file must not take the collection's only other copy with it.
  if (run.cookieLengths.empty()) {
    std::uint32_t held = 0;
    const DosResult looked = datafileCookieCount(fileName(run, ".TIN"), held);
    if (looked != DosResult::Ok || held > 0) {
      (void)closeFile(run.workFile);
      (void)eraseFile(fileName(run, ".$$$"));
      showFailure(looked != DosResult::Ok
                      ? "Couldn't read " + run.base.shown + ".TIN"
                      : run.base.shown + ".DAT holds no cookie: " + run.base.shown + ".TIN, with " +
                            std::to_string(held) + ", is left as it was");
      return BakingFailedExitCode;
    }
  }
  const int writeResult = writeDatafile(run);
  if (writeResult != BakedExitCode) return writeResult;
  // What the datafile does not keep as the text has it, counted as check lists it.
  const std::uint64_t places = run.textChecked ? textChangePlaces(run.textCheck, run.textSize) : 0;
  if (places > 0) {
    showFailure(run.base.shown + ".DAT: " + std::to_string(places) +
                (places == 1 ? " place changes" : " places change") +
                " when baked; 'tincookie check " + run.base.shown + ".DAT' lists them");
  }
  return BakedExitCode;
}

}  // namespace

int runBaker(int argc, char** argv) {
  if (answerHelpOrVersion(firstArgument(argc, argv))) return BakedExitCode;
  showLine(BannerLine1);
  showLine(BannerLine2);
  showLine("");

  // Each name in turn, as the host's own tools take several: a failure does
  // not stop the next one. Without a name, the one empty name as always.
  std::vector<std::string> arguments = programArguments(argc, argv);
  if (arguments.empty()) arguments.emplace_back();
  int exitCode = BakedExitCode;
  for (const std::string& argument : arguments) {
    if (bake(argument) != BakedExitCode) exitCode = BakingFailedExitCode;
  }
  return exitCode;
}

}  // namespace tin::baker
