/*
 * Settles which reader a collection goes to, trying the name before the contents. collectionKind
 * goes by the datafile name, then the .DAT ending, then an index beside the file; only when none
 * of these decides does kindOfBytes scan the file in 64 KiB pieces until a delimiter line turns
 * up. No state outlives a call. Failures to open or read are not reported here: they still end in
 * an answer, and the caller's own open can tell of them.
 */
#include "inspector/collection_kind.h"

#include <cstring>
#include <memory>

#include "formats/datafile.h"
#include "formats/fortune_file.h"
#include "inspector/command_support.h"
#include "platform/file.h"
#include "platform/name_lookup.h"

namespace tin::inspector {
namespace {

constexpr std::string_view TextExtension = ".DAT";
constexpr std::size_t ScanSize = 64 * 1024;

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  return name.size() > ending.size() &&
         equalsIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

// Judges the file's bytes: NUL bytes (in its first block) and a datafile's
// title refuse it; a delimiter line makes it a fortune file.
KindOfCollection kindOfBytes(File& file) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(ScanSize);
  DelimiterScan scan;
  for (bool first = true;; first = false) {
    std::size_t moved = 0;
    if (readFile(file, buffer.get(), ScanSize, moved) != DosResult::Ok) break;
    const std::string_view bytes(buffer.get(), moved);
    // The title is looked for one byte into the file; the size test keeps substr(1) in range. This
    // comes before the NUL test so that a renamed datafile gets the message that names its header.
    if (first && bytes.size() > 1 && bytes.substr(1).starts_with(DatafileTitle)) {
      return {CollectionKind::Refused,
              "a datafile by its header, but its name does not end in .TIN"};
    }
    if (first && bytes.find('\0') != std::string_view::npos) {
      return {CollectionKind::Refused,
              "not a collection: it holds binary data (NUL bytes), and it is neither a datafile "
              "(.TIN), a cookie text file nor a fortune file"};
    }
    if (moved == 0) break;
    // One scan object spans all the pieces, so that a delimiter line may straddle a 64 KiB
    // boundary.
    scanForDelimiterLine(scan, bytes);
    if (scan.found) return {CollectionKind::Fortune, {}};
  }
  finishDelimiterScan(scan);
  return {scan.found ? CollectionKind::Fortune : CollectionKind::CookieText, {}};
}

}  // namespace

std::string strfileIndexName(std::string_view name) { return std::string(name) + ".dat"; }

bool holdsStrfileIndex(std::string_view name) {
  File file;
  if (openFile(name, FileAccess::Read, file) != DosResult::Ok) return false;
  std::uint8_t bytes[StrfileHeaderSize];
  std::size_t moved = 0;
  if (readFile(file, bytes, sizeof bytes, moved) != DosResult::Ok) return false;
  return looksLikeStrfileHeader(bytes, moved);
}

KindOfCollection collectionKind(std::string_view name) {
  if (namesDatafile(name)) return {CollectionKind::Datafile, {}};
  if (endsWithIgnoringCase(name, TextExtension)) {
    // strfile's index of NAME is NAME.dat; a cookie text file never begins with NUL bytes.
    if (holdsStrfileIndex(name)) {
      return {CollectionKind::Refused,
              "strfile's index of the fortune file " +
                  std::string(name.substr(0, name.size() - TextExtension.size())) +
                  ", not a collection"};
    }
    return {CollectionKind::CookieText, {}};
  }
  // With jokes.dat holding strfile's index, jokes is a fortune file even if no line in it holds
  // only '%'.
  if (holdsStrfileIndex(strfileIndexName(name))) return {CollectionKind::Fortune, {}};
  File file;
  if (openFile(name, FileAccess::Read, file) != DosResult::Ok)
    return {CollectionKind::CookieText, {}};
  return kindOfBytes(file);
}

}  // namespace tin::inspector
