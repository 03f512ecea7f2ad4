#include "formats/text_check.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "formats/byte_scan.h"
#include "formats/cookie_text.h"
#include "formats/datafile.h"

namespace tin {
namespace {

constexpr std::uint8_t ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

void addFinding(TextCheck& check, std::uint64_t line, TextProblem problem, std::string message) {
  check.findings.push_back({line, problem, std::move(message)});
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void watchByteOrderMark(TextCheck& check, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && check.offset + i <= sizeof ByteOrderMark; ++i) {
    const std::uint64_t at = check.offset + i;
    if (at == sizeof ByteOrderMark) {
      check.afterBom = bytes[i];
    } else if (bytes[i] != ByteOrderMark[at]) {
      check.bomPossible = false;
      return;
    } else if (at + 1 == sizeof ByteOrderMark) {
      check.bom = true;
    }
  }
}

void endCookie(TextCheck& check) {
  check.inCookie = false;
  ++check.cookies;
  if (check.cookieLength > MaxCookieBodySize) {
    addFinding(check, check.cookieFirstLine, TextProblem::CookieTooLong,
               "cookie of " + std::to_string(check.cookieLength) +
                   " bytes: TinFill refuses cookies over 65535 bytes");
  } else if (!check.collectionTooLarge &&
             currentLayoutSize(check.cookies, check.dataSize + check.cookieLength) >
                 MaxDatafileSize) {
    check.collectionTooLarge = true;
    addFinding(check, check.cookieFirstLine, TextProblem::CollectionTooLarge,
               "with this cookie the datafile would pass 2147483647 bytes: TinFill refuses the "
               "collection");
  }
  check.dataSize += check.cookieLength;
}

void takeDescriptionLine(TextCheck& check, std::uint64_t length) {
  // Behind a cookie, a '%' line that a cookie line follows directly reads as
  // that cookie's first line to its author.
  if (check.cookies > 0) check.percentLineBefore = check.line;
  ++check.descriptionLines;
  if (check.descriptionLines == 1) check.firstDescriptionLine = check.line;
  check.lastDescriptionLine = check.line;
  check.lastDescriptionLength = length - 1;
  check.description = check.lineHead.substr(1, DescriptionCapacity);
}

void takeCookieLine(TextCheck& check, std::uint64_t length) {
  const std::uint64_t kept = std::min<std::uint64_t>(length, LineCapacity);
  if (!check.inCookie) {
    check.inCookie = true;
    check.cookieFirstLine = check.line;
    check.cookieLength = 0;
  } else {
    if (check.fullLineBefore != 0) {
      addFinding(check, check.fullLineBefore, TextProblem::FullLineJoined,
                 "line of 255 characters: the datafile holds no line break behind it, so the "
                 "next line joins it when the datafile is turned back into text");
    }
    if (check.cutLineBefore != 0) {
      addFinding(check, check.line, TextProblem::CutLineJoined,
                 "joins the line before it, which TinFill cuts at 255 characters: the datafile "
                 "holds no line break between them");
    }
    if (length == 1 && check.lineFirst == '%') {
      if (check.percentLines++ == 0) check.firstPercentLine = check.line;
    }
  }
  if (length > LineCapacity) {
    addFinding(check, check.line, TextProblem::LongLine,
               "line of " + std::to_string(length) + " characters: TinFill keeps the first 255");
  }
  if (check.lineHasBar) {
    addFinding(check, check.line, TextProblem::BarInLine,
               "'|' inside the line: it becomes a line break when the datafile is turned back "
               "into text");
  }
  // One blank alone is how import keeps an empty line inside a cookie.
  if (check.lineBlank && !(length == 1 && check.lineFirst == ' ')) {
    addFinding(check, check.line, TextProblem::BlankLine,
               "line of blanks only: TinFill takes it for cookie text, not for an empty line "
               "that separates cookies");
  }
  check.cookieLength += kept + (kept < LineCapacity ? 1 : 0);
  check.fullLineBefore = length == LineCapacity ? check.line : 0;
  check.cutLineBefore = length > LineCapacity ? check.line : 0;
}

// A whole line has been read (its line end, if any, is not part of it).
void endLine(TextCheck& check) {
  const std::uint64_t length = check.lineLength;
  // A doubled line end inside a cookie splits it where a line follows.
  if (check.doubledLineEndBefore != 0 && length > 0 && check.doubledLineEnds++ == 0) {
    check.firstDoubledLineEnd = check.doubledLineEndBefore;
  }
  check.doubledLineEndBefore = 0;
  if (check.percentLineBefore != 0 && length > 0 && check.lineFirst != '%') {
    addFinding(check, check.percentLineBefore, TextProblem::PercentFirstLine,
               "line beginning with '%' where a cookie starts: TinFill takes it for the "
               "description, not for the cookie's first line");
  }
  check.percentLineCleared = length == 0 ? check.percentLineBefore : 0;
  check.percentLineBefore = 0;
  if (length == 0) {
    if (check.inCookie) endCookie(check);
  } else if (!check.inCookie && check.lineFirst == '%') {
    takeDescriptionLine(check, length);
  } else {
    takeCookieLine(check, length);
  }
  if (check.lineHasNul && check.nulLines++ == 0) check.firstNulLine = check.line;
  check.lineBeforeLastInCookie = check.lastLineInCookie;
  check.lastLineInCookie = length > 0 && check.inCookie;
  check.lastLineEmpty = length == 0;
  check.lineLength = 0;
  check.lineHead.clear();
  check.lineFirst = -1;
  check.lineHasBar = false;
  check.lineHasNul = false;
  check.lineBlank = true;
  ++check.line;
}

// The line just ended had CR LF for its end, or a CR alone.
void endedWithCrLf(TextCheck& check) {
  // CR CR LF: a file whose CR LF line ends were converted once more.
  if (check.lastLineEmpty && check.lastEndLoneCr && check.lineBeforeLastInCookie) {
    check.doubledLineEndBefore = check.line - 2;
  }
  // The empty line that a doubled line end makes separates nothing to its author.
  if (check.lastLineEmpty && check.lastEndLoneCr && check.percentLineCleared != 0) {
    check.percentLineBefore = check.percentLineCleared;
  }
  check.lastEndLoneCr = false;
}

// Bytes of the line being read, none of them a CR, LF or Ctrl-Z. `nextBar` and
// `nextNul` are the first '|' and NUL of the piece at or behind `begin` (or
// null), found once for many lines: most files hold none.
void takeLineBytes(TextCheck& check, const std::uint8_t* begin, const std::uint8_t* end,
                   const std::uint8_t* nextBar, const std::uint8_t* nextNul) {
  if (begin == end) return;
  const auto count = static_cast<std::size_t>(end - begin);
  if (check.lineLength == 0) check.lineFirst = begin[0];
  if (check.lineFirst == '%' && check.lineHead.size() <= DescriptionCapacity) {
    const std::size_t wanted = DescriptionCapacity + 1 - check.lineHead.size();
    check.lineHead.append(reinterpret_cast<const char*>(begin), std::min(wanted, count));
  }
  // A '|' in the part of the line that the cut drops never reaches the datafile.
  if (nextBar != nullptr && nextBar < end && check.lineLength < LineCapacity &&
      static_cast<std::uint64_t>(nextBar - begin) < LineCapacity - check.lineLength) {
    check.lineHasBar = true;
  }
  if (nextNul != nullptr && nextNul < end) check.lineHasNul = true;
  for (const std::uint8_t* at = begin; check.lineBlank && at < end; ++at) {
    check.lineBlank = *at == ' ' || *at == '\t';
  }
  check.lineLength += count;
}

const std::uint8_t* findByte(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t byte) {
  return static_cast<const std::uint8_t*>(
      std::memchr(from, byte, static_cast<std::size_t>(end - from)));
}

// The line ends (CR or LF) of a piece, found 64 bytes at a time and kept as
// one bit each, so that a line costs a look at the mask rather than a search.
struct LineEnds {
  const std::uint8_t* end = nullptr;
  const std::uint8_t* blockStart = nullptr;  // null: no block is known
  std::uint64_t mask = 0;                    // bit i: blockStart[i] is a line end
};

std::uint32_t lineEndsIn16(const std::uint8_t* at) {
  return stopsIn16<NoLowBytes, CarriageReturn, LineFeed>(at);
}

std::uint64_t lineEndsIn64(const std::uint8_t* at, const std::uint8_t* end) {
  std::uint8_t block[64];
  if (end - at < 64) {
    // Zeros behind the piece's end are no line ends.
    std::memset(block, 0, sizeof block);
    std::memcpy(block, at, static_cast<std::size_t>(end - at));
    at = block;
  }
  return std::uint64_t{lineEndsIn16(at)} | std::uint64_t{lineEndsIn16(at + 16)} << 16 |
         std::uint64_t{lineEndsIn16(at + 32)} << 32 | std::uint64_t{lineEndsIn16(at + 48)} << 48;
}

// The first CR or LF in [at, ends.end), or null.
[[gnu::always_inline]] inline const std::uint8_t* nextLineEnd(LineEnds& ends,
                                                              const std::uint8_t* at) {
  if (at >= ends.end) return nullptr;
  if (ends.blockStart == nullptr || at < ends.blockStart || at - ends.blockStart >= 64) {
    ends.blockStart = at;
    ends.mask = lineEndsIn64(at, ends.end);
  }
  std::uint64_t left = ends.mask & (~std::uint64_t{0} << (at - ends.blockStart));
  while (left == 0) {
    ends.blockStart += 64;
    if (ends.blockStart >= ends.end) return nullptr;
    ends.mask = lineEndsIn64(ends.blockStart, ends.end);
    left = ends.mask;
  }
  return ends.blockStart + std::countr_zero(left);
}

// Takes the common lines from `at` on, each whole in the piece: cookie text
// of 1 to 254 characters that begins with no '%' or blank and holds no '|' or
// NUL (none lies before `clear`), and the empty lines between cookies, ended by
// LF or CR LF, with no finding pending from the lines before. Such a line changes only the cookie's
// length, ends a cookie, and the memory of the lines before it, kept in locals here (a store
// through the check could change the bytes, for all the compiler knows). Anything else takes the
// long way through takeLineBytes and endLine. Returns the first line not taken.
const std::uint8_t* takePlainCookieLines(TextCheck& check, LineEnds& ends, const std::uint8_t* at,
                                         const std::uint8_t* end, const std::uint8_t* clear) {
  if (check.lineLength != 0 || check.doubledLineEndBefore != 0 || check.percentLineBefore != 0 ||
      check.fullLineBefore != 0 || check.cutLineBefore != 0) {
    return at;
  }
  const std::uint8_t* const start = at;
  LineEnds found = ends;
  std::uint64_t line = check.line;
  std::uint64_t cookieLength = check.cookieLength;
  std::uint64_t cookieFirstLine = check.cookieFirstLine;
  bool inCookie = check.inCookie;
  bool lastLineInCookie = check.lastLineInCookie;
  bool lineBeforeLastInCookie = check.lineBeforeLastInCookie;
  bool lastLineEmpty = check.lastLineEmpty;
  for (;;) {
    const std::uint8_t* lineEnd = nextLineEnd(found, at);
    if (lineEnd == nullptr || lineEnd >= clear) break;
    const auto length = static_cast<std::size_t>(lineEnd - at);
    if (length >= LineCapacity) break;
    // An empty line only behind a line taken here, whose end was no lone CR.
    if (length == 0 && at == start) break;
    if (length > 0 && (*at == '%' || *at == ' ' || *at == '\t')) break;
    const std::uint8_t* next = lineEnd + 1;
    if (*lineEnd != LineFeed) {
      if (next == end || *next != LineFeed) break;
      ++next;
    }
    if (length == 0) {
      if (inCookie) {
        check.cookieLength = cookieLength;
        check.cookieFirstLine = cookieFirstLine;
        endCookie(check);
        inCookie = false;
      }
      lineBeforeLastInCookie = lastLineInCookie;
      lastLineInCookie = false;
      lastLineEmpty = true;
    } else {
      if (!inCookie) {
        inCookie = true;
        cookieFirstLine = line;
        cookieLength = 0;
      }
      cookieLength += length + 1;
      lineBeforeLastInCookie = lastLineInCookie;
      lastLineInCookie = true;
      lastLineEmpty = false;
    }
    ++line;
    at = next;
  }
  ends = found;
  if (at == start) return at;
  check.line = line;
  check.cookieLength = cookieLength;
  check.cookieFirstLine = cookieFirstLine;
  check.inCookie = inCookie;
  check.lastLineInCookie = lastLineInCookie;
  check.lineBeforeLastInCookie = lineBeforeLastInCookie;
  check.percentLineCleared = 0;
  check.lastLineEmpty = lastLineEmpty;
  check.lastEndLoneCr = false;
  return at;
}

}  // namespace

void checkTextBytes(TextCheck& check, const std::uint8_t* bytes, std::size_t count) {
  if (check.ended || count == 0) return;
  if (check.bomPossible) watchByteOrderMark(check, bytes, count);
  const std::uint8_t* end = bytes + count;
  if (const std::uint8_t* found = findByte(bytes, end, EndOfText)) {
    end = found;
    check.ended = true;
    check.endOfTextAt = check.offset + static_cast<std::uint64_t>(end - bytes);
  }
  const std::uint8_t* at = bytes;
  if (check.pendingCr) {
    check.pendingCr = false;
    if (at < end && *at == LineFeed) {
      ++at;
      endedWithCrLf(check);
    } else {
      check.lastEndLoneCr = true;
    }
  }
  const std::uint8_t* nextBar = findByte(at, end, LineSeparator);
  const std::uint8_t* nextNul = findByte(at, end, 0);
  LineEnds lineEnds{end};
  while (at < end) {
    if (nextBar != nullptr && nextBar < at) nextBar = findByte(at, end, LineSeparator);
    if (nextNul != nullptr && nextNul < at) nextNul = findByte(at, end, 0);
    const std::uint8_t* clear = end;
    if (nextBar != nullptr) clear = nextBar;
    if (nextNul != nullptr && nextNul < clear) clear = nextNul;
    at = takePlainCookieLines(check, lineEnds, at, end, clear);
    if (at == end) break;
    const std::uint8_t* lineEnd = nextLineEnd(lineEnds, at);
    if (lineEnd == nullptr) {
      takeLineBytes(check, at, end, nextBar, nextNul);
      break;
    }
    takeLineBytes(check, at, lineEnd, nextBar, nextNul);
    endLine(check);
    at = lineEnd + 1;
    if (*lineEnd == LineFeed) {
      check.lastEndLoneCr = false;
    } else if (at == end) {
      check.pendingCr = !check.ended;
      if (check.ended) check.lastEndLoneCr = true;
    } else if (*at == LineFeed) {
      ++at;
      endedWithCrLf(check);
    } else {
      check.lastEndLoneCr = true;
    }
  }
  if (check.ended) check.endOfTextLine = check.line;
  check.offset += count;
}

void finishTextCheck(TextCheck& check, std::uint64_t fileSize) {
  // A pipe tells no size; the bytes fed already are there for certain.
  fileSize = std::max(fileSize, check.offset);
  if (check.lineLength > 0) endLine(check);
  if (check.inCookie) endCookie(check);
  if (check.bom) {
    std::string message =
        "UTF-8 byte-order mark: TinFill takes its 3 bytes for text at the start of the line";
    if (check.afterBom == '%') message += ", so the description line becomes a cookie";
    addFinding(check, 1, TextProblem::ByteOrderMark, std::move(message));
  }
  if (check.ended && fileSize > check.endOfTextAt + 1) {
    addFinding(check, check.endOfTextLine, TextProblem::EndOfTextBeforeEnd,
               "Ctrl-Z at byte " + std::to_string(check.endOfTextAt) + ": TinFill ignores the " +
                   plural(fileSize - check.endOfTextAt - 1, "byte", "bytes") + " behind it");
  }
  if (check.doubledLineEnds > 0) {
    addFinding(check, check.firstDoubledLineEnd, TextProblem::DoubledLineEnds,
               plural(check.doubledLineEnds, "line ends", "lines end") +
                   " CR CR LF, the first here: line ends converted twice, so every line becomes "
                   "a cookie of its own");
  }
  if (check.nulLines > 0) {
    addFinding(check, check.firstNulLine, TextProblem::BinaryData,
               "binary data (a NUL byte): is this strfile's index?");
  }
  if (check.percentLines > 0) {
    addFinding(check, check.firstPercentLine, TextProblem::PercentLines,
               plural(check.percentLines, "line", "lines") +
                   " holding only '%' inside cookies, the first here: they separate nothing and "
                   "become cookie text");
  }
  if (check.descriptionLines > 1) {
    addFinding(check, check.firstDescriptionLine, TextProblem::SeveralDescriptions,
               std::to_string(check.descriptionLines) +
                   " description lines, the first here: only the last one, on line " +
                   std::to_string(check.lastDescriptionLine) + ", counts");
  }
  if (check.lastDescriptionLength > DescriptionCapacity) {
    addFinding(check, check.lastDescriptionLine, TextProblem::LongDescription,
               "description of " + std::to_string(check.lastDescriptionLength) +
                   " characters: TinFill keeps the first 40");
  }
  if (check.cookies == 0) {
    addFinding(check, 0, TextProblem::NoCookie,
               "no cookie at all: TinFill bakes an empty datafile");
  }
  std::stable_sort(
      check.findings.begin(), check.findings.end(), [](const TextFinding& a, const TextFinding& b) {
        return (a.line == 0 ? UINT64_MAX : a.line) < (b.line == 0 ? UINT64_MAX : b.line);
      });
}

}  // namespace tin
