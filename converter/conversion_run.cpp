// Reads the header, then for each cookie its 5-byte index entry and its body,
// unscrambled and written as lines of the text file. The datafile is only read.
// The text file is written under a temporary name and takes its name only when
// every byte of it is on the disk, so that a text file it replaces, perhaps a
// user's only hand-made copy, stays as it was on every failure.
#include "converter/conversion_run.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/earlier_text.h"
#include "converter/expand_path.h"
#include "converter/help.h"
#include "converter/shared_file.h"
#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "formats/datafile_check.h"
#include "platform/base_name.h"
#include "platform/console.h"
#include "platform/current_directory.h"
#include "platform/earlier_backup.h"
#include "platform/file.h"
#include "platform/file_replacement.h"
#include "platform/host_paths.h"
#include "platform/name_lookup.h"
#include "platform/process.h"

namespace tin::converter {
namespace {

constexpr std::string_view BannerLine1 =
    "UNTIN 1.0 - turns earlier-layout cookie datafiles back into cookie text files. "
    "No warranty of any kind.";
constexpr std::string_view BannerLine2 =
    "Written by the TinFill developers <tinfill@example.org>, last revised 2026-12-16.";

// The small filled square (0xFE in code page 437) that marks the converter's
// own lines, as a UTF-8 console shows it.
constexpr std::string_view Mark = "\xE2\x96\xA0 ";

// Read access, deny none, the handle inherited: the datafile is only read.
constexpr std::uint8_t DatafileOpenMode = 0x40;
constexpr std::uint16_t DatafileRecordSize = 1;

struct ConversionRun {
  BaseName base;
  SharedFile datafile;
  CookieHeader header;
  FileReplacement textFile;
  CookieTextWriter textWriter;
  std::uint32_t cookiesConverted = 0;  // cookies read whole
  std::string damage;                  // why the datafile's text would not come back
};

enum class LoopOutcome { Done, CutShort, ReadFailed, WriteFailed, Damaged };

std::string shownName(const ConversionRun& run, std::string_view extension) {
  return run.base.shown + std::string(extension);
}

std::string hostName(const ConversionRun& run, std::string_view extension) {
  return run.base.lookup + std::string(extension);
}

void showMarked(std::string_view text) { showFailure(std::string(Mark) + std::string(text)); }

// The argument as a full path in the host's syntax. On a host with drives the
// DOS expansion is already in the host's spelling (its look-up ignores case),
// and '/', which that host takes for '\', is folded like '\', except in a path
// the host takes literally (\\?\...).
ExpandedPath expandArgument(std::string_view argument) {
  if (hostPathSyntax() == PathSyntax::Posix) return expandPosixPath(argument, currentDirectory());
  std::string dosArgument(argument);
  if (!dosArgument.starts_with("\\\\?\\")) {
    std::replace(dosArgument.begin(), dosArgument.end(), '/', '\\');
  }
  DosDrives drives;
  drives.currentDrive = currentDrive();
  if (!drives.currentDrive) drives.currentFolder = currentDirectory().value_or("");
  drives.currentDirectory = currentDirectoryOfDrive;
  const std::string full = expandDosPath(dosArgument, drives);
  return {full, full};
}

int showUsage() {
  showMarked("Usage: UNTIN <Filename>");
  showFailure("");
  showFailure("  Converts a TIN file back into an ASCII dat file.");
  return UsageExitCode;
}

std::string kindText(FileKind kind) {
  switch (kind) {
    case FileKind::Fifo:
      return "a FIFO";
    case FileKind::Device:
      return "a device";
    case FileKind::Socket:
      return "a socket";
    case FileKind::Regular:
      break;
  }
  return "a file";
}

bool readFailed(const SharedFile& file) { return file.lastResult != resultCode(DosResult::Ok); }

// The 83 header bytes. `count` tells how many the file has.
bool readHeader(ConversionRun& run, std::uint16_t& count) {
  EncodedHeader bytes{};
  count = HeaderSize;
  readShared(run.datafile, bytes.data(), count);
  if (readFailed(run.datafile)) return false;
  run.header = decodeHeader(bytes);
  return true;
}

// Every cookie in index order. A short read means the file ends before what
// its header and index promise: the bytes of a body that are there still make
// one last cookie, and the run stops.
LoopOutcome convertCookies(ConversionRun& run) {
  SharedFile& datafile = run.datafile;
  CookieLine text;
  for (std::uint32_t number = 0; number < run.header.cookieCount; ++number) {
    seekShared(datafile, static_cast<std::int64_t>(indexEntryPosition(Layout::Earlier, number)));
    if (readFailed(datafile)) return LoopOutcome::ReadFailed;
    EncodedLegacyIndexEntry entryBytes{};
    std::uint16_t count = LegacyIndexEntrySize;
    readShared(datafile, entryBytes.data(), count);
    if (readFailed(datafile)) return LoopOutcome::ReadFailed;
    if (count < LegacyIndexEntrySize) return LoopOutcome::CutShort;
    const LegacyIndexEntry entry = decodeLegacyIndexEntry(entryBytes);

    seekShared(datafile, static_cast<std::int64_t>(cookieBodyPosition(run.header, entry.offset)));
    if (readFailed(datafile)) return LoopOutcome::ReadFailed;
    count = entry.length;
    readShared(datafile, text.chars.data(), count);
    if (readFailed(datafile)) return LoopOutcome::ReadFailed;
    text.length = static_cast<std::uint8_t>(count);
    scrambleBytes(reinterpret_cast<std::uint8_t*>(text.chars.data()), text.length);

    const bool whole = count == entry.length;
    // A body that text cannot carry would lose cookies when the text is baked.
    if (whole) {
      const std::optional<CookieProblem> problem =
          cookieProblem(run.header, number + 1, entry.offset, text.view());
      if (problem && problem->damage) {
        run.damage = problem->text;
        return LoopOutcome::Damaged;
      }
    }
    if (whole || count > 0) writeCookie(run.textWriter, text);
    if (writeFailed(run.textWriter)) return LoopOutcome::WriteFailed;
    if (!whole) return LoopOutcome::CutShort;
    ++run.cookiesConverted;
  }
  return LoopOutcome::Done;
}

// The name behind the last separator of a shown path.
std::string_view fileNameOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The text file's temporary goes and a text file under its name stays as it was.
int failConversion(ConversionRun& run, std::string_view line) {
  showMarked(line);
  abandonReplacement(run.textFile);
  closeShared(run.datafile);
  return ConversionFailedExitCode;
}

int convert(ConversionRun& run) {
  const std::string datafileShown = shownName(run, ".TIN");
  openShared(run.datafile, hostName(run, ".TIN"), DatafileRecordSize, DatafileOpenMode);
  if (!run.datafile.isOpen) {
    showMarked("Couldn't open " + datafileShown);
    return ConversionFailedExitCode;
  }
  // A FIFO, a device or a socket under the name is no datafile, and reading
  // one could wait for ever.
  FileKind kind = FileKind::Regular;
  if (fileKind(run.datafile.blockFile.file, kind) == DosResult::Ok && kind != FileKind::Regular) {
    return failConversion(run, datafileShown + " is not a datafile: " + kindText(kind));
  }
  std::uint16_t headerBytes = 0;
  if (!readHeader(run, headerBytes)) return failConversion(run, "Couldn't read " + datafileShown);
  // Not a datafile at all: taking the missing bytes for zero would make an
  // empty collection replace the text file.
  if (headerBytes < HeaderSize) {
    return failConversion(run, datafileShown + " is cut short: its header needs " +
                                   std::to_string(HeaderSize) + " bytes, the file has " +
                                   std::to_string(headerBytes));
  }
  if (layoutOf(run.header) == Layout::Current) {
    return failConversion(run, datafileShown + " is already a version " +
                                   std::to_string(CurrentVersion) + " tin file.");
  }
  // A description that text cannot carry would end the text there or make a
  // cookie of its tail when the text is baked.
  if (const std::string damage = descriptionDamage(run.header); !damage.empty()) {
    return failConversion(run, datafileShown + " is damaged: " + damage +
                                   "; 'tincookie text' shows what can be read");
  }
  if (beginReplacement(hostName(run, ".Dat"), Durability::Synced, run.textFile) != DosResult::Ok) {
    return failConversion(run, "Couldn't create " + shownName(run, ".Dat"));
  }

  startWriter(run.textWriter, run.textFile.file);
  writeDescription(run.textWriter, run.header.description);
  const LoopOutcome outcome = convertCookies(run);
  const std::string writeFailure = "Couldn't write " + shownName(run, ".Dat") + ".. Disk full?";
  if (outcome == LoopOutcome::ReadFailed) {
    return failConversion(run, "Couldn't read " + datafileShown);
  }
  if (outcome == LoopOutcome::WriteFailed) return failConversion(run, writeFailure);
  if (outcome == LoopOutcome::Damaged) {
    return failConversion(run, datafileShown + " is damaged: " + run.damage +
                                   "; 'tincookie text' shows what can be read");
  }
  if (outcome == LoopOutcome::CutShort) {
    return failConversion(
        run, datafileShown + " is cut short: " + std::to_string(run.cookiesConverted) + " of " +
                 std::to_string(run.header.cookieCount) + " cookies read");
  }
  closeShared(run.datafile);
  if (finishWriter(run.textWriter) != DosResult::Ok) return failConversion(run, writeFailure);
  // A text file that the new text would change, perhaps edited by hand, is kept.
  const std::string earlier = "Couldn't keep the earlier " + shownName(run, ".Dat");
  bool differs = false;
  if (earlierTextDiffers(run.textFile, differs) != DosResult::Ok) {
    return failConversion(run, earlier);
  }
  EarlierBackup backup;
  if (differs) {
    const std::string backupName(fileNameOf(hostName(run, ".BAK")));
    switch (readyBackup(run.textFile, backupName, hostName(run, ".Dat"), backup)) {
      case BackupReadiness::Ready:
        break;
      case BackupReadiness::ReadOnly:
        return failConversion(run, earlier + ": " + backup.shown + " is read-only");
      case BackupReadiness::NotAFile:
        return failConversion(run, earlier + ": " + backup.shown + " is not a file");
      case BackupReadiness::Failed:
        return failConversion(run, earlier);
    }
  }
  const DosResult committed =
      commitReplacement(run.textFile, differs ? backup.keepAs : std::string());
  if (committed != DosResult::Ok) {
    withdrawNumberedBackup(backup);
    // A text file another program holds open is no full disk: the line says which it is.
    if (committed == DosResult::SharingViolation) {
      return failConversion(
          run, "Couldn't write " + shownName(run, ".Dat") + ".. It is in use by another program");
    }
    return failConversion(run, differs ? earlier + " or write the new one" : writeFailure);
  }
  if (differs) {
    // Beside the text file, the name as the console shows names; elsewhere, its path.
    const std::string shownBackup = backup.shown == backup.name
                                        ? std::string(fileNameOf(shownName(run, ".BAK")))
                                        : backup.shown;
    std::string line =
        std::string(Mark) + "Kept the earlier " + shownName(run, ".Dat") + " as " + shownBackup;
    if (!backup.numberedName.empty()) {
      line += "; the " + std::string(fileNameOf(shownBackup)) + " before it is now " +
              backup.numberedName;
    }
    showLine(line);
  }
  return ConvertedExitCode;
}

}  // namespace

int runConverter(int argc, char** argv) {
  if (answerHelpOrVersion(firstArgument(argc, argv))) return ConvertedExitCode;
  showLine(BannerLine1);
  showLine(BannerLine2);
  showLine("");

  const std::vector<std::string> arguments = programArguments(argc, argv);
  if (arguments.empty() || arguments.front().empty()) return showUsage();

  // Each name in turn, as the host's own tools take several: a failure does
  // not stop the next one.
  int exitCode = ConvertedExitCode;
  for (const std::string& argument : arguments) {
    ConversionRun run;
    const ExpandedPath path = expandArgument(argument);
    run.base = cutExtension(path.shown, path.lookup);
    if (convert(run) != ConvertedExitCode) exitCode = ConversionFailedExitCode;
  }
  return exitCode;
}

}  // namespace tin::converter
