#include "baker/baking_checks.h"

#include <algorithm>

#include "formats/datafile.h"
#include "formats/fortune_file.h"
#include "formats/text_check.h"

namespace tin::baker {

bool isFortuneIndexFile(std::string_view path) {
  // A handle of its own: the reader's stays at the start whatever happens here.
  File file;
  if (openFile(path, FileAccess::Read, file) != DosResult::Ok) return false;
  std::uint64_t size = 0;
  std::uint8_t header[StrfileHeaderSize];
  std::size_t moved = 0;
  // A pipe or an empty file is no index; an unreadable one is the reader's to report.
  const bool index = fileSize(file, size) == DosResult::Ok && size >= StrfileHeaderSize &&
                     readFile(file, header, sizeof header, moved) == DosResult::Ok &&
                     isWholeStrfileIndex(header, moved, size);
  (void)closeFile(file);
  return index;
}

DosResult datafileCookieCount(std::string_view path, std::uint32_t& cookies) {
  cookies = 0;
  File file;
  const DosResult opened = openFile(path, FileAccess::Read, file);
  if (opened == DosResult::FileNotFound) return DosResult::Ok;
  if (opened != DosResult::Ok) return opened;
  EncodedHeader bytes{};
  std::size_t moved = 0;
  const DosResult result = readFile(file, bytes.data(), bytes.size(), moved);
  (void)closeFile(file);
  if (result != DosResult::Ok) return result;
  // Shorter than a header: no datafile, and no cookies to lose.
  if (moved == HeaderSize) cookies = decodeHeader(bytes).cookieCount;
  return DosResult::Ok;
}

std::uint64_t textChangePlaces(TextCheck& check, std::uint64_t size) {
  finishTextCheck(check, size);
  // A collection without cookies changes nothing: it is a finding, not a place.
  return static_cast<std::uint64_t>(std::count_if(
      check.findings.begin(), check.findings.end(),
      [](const TextFinding& finding) { return finding.problem != TextProblem::NoCookie; }));
}

}  // namespace tin::baker
