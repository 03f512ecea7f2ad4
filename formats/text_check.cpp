#include "formats/text_check.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "formats/byte_scan.h"
#include "formats/cookie_text.h"
#include "formats/datafile.h"

namespace tin {

// What the check knows of a line, from the bytes read of it so far.
struct LineFacts {
  std::uint64_t length = 0;
  std::int16_t first = -1;  // its first byte, if any
  bool hasBar = false;      // a '|' among its first 255 characters
  bool hasNul = false;
  bool blank = true;  // only blanks and tabs so far
  // Its first byte ('%', a blank or a tab), a '|' or a NUL may bring a finding.
  bool questioned = false;
};

struct TextReading {
  std::uint64_t offset = 0;    // bytes fed so far
  std::uint64_t line = 1;      // the line being read
  LineFacts carried;           // the line that the last piece's end cut, as far as it went
  std::string lineHead;        // the first characters of the line being read, if it begins with '%'
  bool pendingCr = false;      // the last piece ended with a CR: an LF next belongs to it
  bool lastEndLoneCr = false;  // the line before the one being read ended with a CR alone
  bool bomPossible = true;
  bool bom = false;   // the file starts with a UTF-8 byte-order mark
  int afterBom = -1;  // the byte behind it, if any
  bool inCookie = false;
  std::uint64_t cookieLength = 0;
  std::uint64_t cookieFirstLine = 0;
  std::uint64_t fullLineBefore = 0;  // line number of a 255-character line the cookie goes on after
  std::uint64_t cutLineBefore = 0;   // line number of a cut line the cookie goes on after
  std::uint64_t dataSize = 0;
  bool collectionTooLarge = false;
  std::uint64_t doubledLineEnds = 0;
  std::uint64_t firstDoubledLineEnd = 0;
  std::uint64_t nulLines = 0;
  std::uint64_t firstNulLine = 0;
  std::uint64_t percentLines = 0;
  std::uint64_t firstPercentLine = 0;
  std::uint64_t descriptionLines = 0;
  std::uint64_t lastDescriptionLine = 0;
  std::uint64_t firstDescriptionLine = 0;
  std::uint64_t lastDescriptionLength = 0;  // characters behind the '%', as they stand in the file
  std::uint64_t endOfTextAt = 0;            // byte offset of the Ctrl-Z, valid once ended
  std::uint64_t endOfTextLine = 0;
  bool lastLineEmpty = false;              // the line ended last was empty
  std::uint64_t percentLineBefore = 0;     // a description line behind a cookie, just read
  bool lastLineInCookie = false;           // the line ended last was cookie text
  bool lineBeforeLastInCookie = false;     // and the one before it
  std::uint64_t doubledLineEndBefore = 0;  // a cookie line ended CR CR LF, just read
  std::uint64_t percentLineCleared = 0;    // percentLineBefore as the last, empty line found it
  // Set while one of the four marks above waits for the next line to decide
  // it (a line of 255 characters or more, a '%' line behind a cookie, a
  // doubled line end).
  bool marksPending = false;
};

TextCheck::TextCheck() : reading(std::make_unique<TextReading>()) {}
TextCheck::~TextCheck() = default;

namespace {

constexpr std::uint8_t ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

void addFinding(TextCheck& check, std::uint64_t line, TextProblem problem, std::string message) {
  check.findings.push_back({line, problem, std::move(message)});
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void watchByteOrderMark(TextCheck& check, const std::uint8_t* bytes, std::size_t count) {
  TextReading& reading = *check.reading;
  for (std::size_t i = 0; i < count && reading.offset + i <= sizeof ByteOrderMark; ++i) {
    const std::uint64_t at = reading.offset + i;
    if (at == sizeof ByteOrderMark) {
      reading.afterBom = bytes[i];
    } else if (bytes[i] != ByteOrderMark[at]) {
      reading.bomPossible = false;
      return;
    } else if (at + 1 == sizeof ByteOrderMark) {
      reading.bom = true;
    }
  }
}

void endCookie(TextCheck& check) {
  TextReading& reading = *check.reading;
  reading.inCookie = false;
  ++check.cookies;
  if (reading.cookieLength > MaxCookieBodySize) {
    addFinding(check, reading.cookieFirstLine, TextProblem::CookieTooLong,
               "cookie of " + std::to_string(reading.cookieLength) +
                   " bytes: TinFill refuses cookies over 65535 bytes");
  } else if (!reading.collectionTooLarge &&
             currentLayoutSize(check.cookies, reading.dataSize + reading.cookieLength) >
                 MaxDatafileSize) {
    reading.collectionTooLarge = true;
    addFinding(check, reading.cookieFirstLine, TextProblem::CollectionTooLarge,
               "with this cookie the datafile would pass 2147483647 bytes: TinFill refuses the "
               "collection");
  }
  reading.dataSize += reading.cookieLength;
}

void takeDescriptionLine(TextCheck& check, std::uint64_t length) {
  TextReading& reading = *check.reading;
  // Behind a cookie, a '%' line that a cookie line follows directly reads as
  // that cookie's first line to its author.
  if (check.cookies > 0) {
    reading.percentLineBefore = reading.line;
    reading.marksPending = true;
  }
  ++reading.descriptionLines;
  if (reading.descriptionLines == 1) reading.firstDescriptionLine = reading.line;
  reading.lastDescriptionLine = reading.line;
  reading.lastDescriptionLength = length - 1;
  check.description = reading.lineHead.substr(1, DescriptionCapacity);
  reading.lineHead.clear();
}

// Whether a line may bring a finding of its own: the others only count.
bool mayBeQuestioned(LineFacts line) { return line.questioned || line.length >= LineCapacity; }

// The findings that a line brings and those that the lines in front of it
// left pending, which the line decides. Called only where there may be one.
[[gnu::noinline]] void judgeLine(TextCheck& check, LineFacts line) {
  TextReading& reading = *check.reading;
  const std::uint64_t length = line.length;
  // A doubled line end inside a cookie splits it where a line follows.
  if (reading.doubledLineEndBefore != 0 && length > 0 && reading.doubledLineEnds++ == 0) {
    reading.firstDoubledLineEnd = reading.doubledLineEndBefore;
  }
  if (reading.percentLineBefore != 0 && length > 0 && line.first != '%') {
    addFinding(check, reading.percentLineBefore, TextProblem::PercentFirstLine,
               "line beginning with '%' where a cookie starts: TinFill takes it for the "
               "description, not for the cookie's first line");
  }
  reading.percentLineCleared = length == 0 ? reading.percentLineBefore : 0;
  reading.doubledLineEndBefore = 0;
  reading.percentLineBefore = 0;
  reading.marksPending = (reading.fullLineBefore | reading.cutLineBefore) != 0;
  if (line.hasNul && reading.nulLines++ == 0) reading.firstNulLine = reading.line;
  const bool cookieLine = length > 0 && (reading.inCookie || line.first != '%');
  if (!cookieLine) return;
  if (line.first == '%') reading.lineHead.clear();  // kept for a description only
  if (reading.inCookie) {
    if (reading.fullLineBefore != 0) {
      addFinding(check, reading.fullLineBefore, TextProblem::FullLineJoined,
                 "line of 255 characters: the datafile holds no line break behind it, so the "
                 "next line joins it when the datafile is turned back into text");
    }
    if (reading.cutLineBefore != 0) {
      addFinding(check, reading.line, TextProblem::CutLineJoined,
                 "joins the line before it, which TinFill cuts at 255 characters: the datafile "
                 "holds no line break between them");
    }
    if (length == 1 && line.first == '%') {
      if (reading.percentLines++ == 0) reading.firstPercentLine = reading.line;
    }
  }
  reading.fullLineBefore = 0;  // the line sets them anew
  reading.cutLineBefore = 0;
  reading.marksPending = false;
  if (length > LineCapacity) {
    addFinding(check, reading.line, TextProblem::LongLine,
               "line of " + std::to_string(length) + " characters: TinFill keeps the first 255");
  }
  if (line.hasBar) {
    addFinding(check, reading.line, TextProblem::BarInLine,
               "'|' inside the line: it becomes a line break when the datafile is turned back "
               "into text");
  }
  // One blank alone is how import keeps an empty line inside a cookie.
  if (line.blank && !(length == 1 && line.first == ' ')) {
    addFinding(check, reading.line, TextProblem::BlankLine,
               "line of blanks only: TinFill takes it for cookie text, not for an empty line "
               "that separates cookies");
  }
}

// A whole line has been read (its line end, if any, is not part of it).
[[gnu::always_inline]] inline void endLine(TextCheck& check, TextReading& reading, LineFacts line) {
  const std::uint64_t length = line.length;
  const bool judged = reading.marksPending || mayBeQuestioned(line);
  if (judged) judgeLine(check, line);
  if (length == 0) {
    if (!judged) reading.percentLineCleared = 0;  // only an empty line's is asked for
    if (reading.inCookie) endCookie(check);
  } else if (!reading.inCookie && line.first == '%') {
    takeDescriptionLine(check, length);
  } else {
    if (!reading.inCookie) {
      reading.inCookie = true;
      reading.cookieFirstLine = reading.line;
      reading.cookieLength = 0;
    }
    if (length < LineCapacity) {
      reading.cookieLength += length + 1;  // the line and its separator
    } else {
      // The datafile keeps 255 characters and no line break behind them.
      reading.cookieLength += LineCapacity;
      (length == LineCapacity ? reading.fullLineBefore : reading.cutLineBefore) = reading.line;
      reading.marksPending = true;
    }
  }
  reading.lineBeforeLastInCookie = reading.lastLineInCookie;
  reading.lastLineInCookie = length > 0 && reading.inCookie;
  reading.lastLineEmpty = length == 0;
  ++reading.line;
}

// The line just ended had CR LF for its end, or a CR alone.
[[gnu::always_inline]] inline void endedWithCrLf(TextReading& reading) {
  if (reading.lastEndLoneCr && reading.lastLineEmpty) {
    // CR CR LF: a file whose CR LF line ends were converted once more.
    if (reading.lineBeforeLastInCookie) {
      reading.doubledLineEndBefore = reading.line - 2;
      reading.marksPending = true;
    }
    // The empty line that a doubled line end makes separates nothing to its author.
    if (reading.percentLineCleared != 0) {
      reading.percentLineBefore = reading.percentLineCleared;
      reading.marksPending = true;
    }
  }
  reading.lastEndLoneCr = false;
}

// The first characters of a line that begins with '%': a description needs them.
[[gnu::noinline]] void keepLineHead(std::string& head, const std::uint8_t* begin,
                                    std::size_t count) {
  if (head.size() > DescriptionCapacity) return;
  const std::size_t wanted = DescriptionCapacity + 1 - head.size();
  head.append(reinterpret_cast<const char*>(begin), std::min(wanted, count));
}

// Bytes of the line being read, none of them a CR, LF or Ctrl-Z. `nextBar` and
// `nextNul` are the first '|' and NUL of the piece at or behind `begin` (or
// the piece's end), found once for many lines: most files hold none.
[[gnu::always_inline]] inline void addLineBytes(TextReading& reading, LineFacts& line,
                                                const std::uint8_t* begin, const std::uint8_t* end,
                                                const std::uint8_t* nextBar,
                                                const std::uint8_t* nextNul) {
  if (begin == end) return;
  const auto count = static_cast<std::size_t>(end - begin);
  if (line.length == 0) {
    line.first = begin[0];
    line.blank = line.first == ' ' || line.first == '\t';
    line.questioned = line.blank || line.first == '%';
  }
  if (line.questioned) {
    if (line.first == '%') keepLineHead(reading.lineHead, begin, count);
    for (const std::uint8_t* at = begin; line.blank && at < end; ++at) {
      if (*at != ' ' && *at != '\t') line.blank = false;
    }
  }
  // A '|' in the part of the line that the cut drops never reaches the datafile.
  if (nextBar < end && line.length < LineCapacity &&
      static_cast<std::uint64_t>(nextBar - begin) < LineCapacity - line.length) {
    line.hasBar = true;
    line.questioned = true;
  }
  if (nextNul < end) {
    line.hasNul = true;
    line.questioned = true;
  }
  line.length += count;
}

// The first `byte` in [from, end), or end.
const std::uint8_t* firstOf(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t byte) {
  const void* found = std::memchr(from, byte, static_cast<std::size_t>(end - from));
  return found != nullptr ? static_cast<const std::uint8_t*>(found) : end;
}

// The line ends (CR or LF) of a piece, walked front to back by the kernel.
using LineEnds = StopFinder<NoLowBytes, CarriageReturn, LineFeed>;

}  // namespace

void checkTextBytes(TextCheck& check, const std::uint8_t* bytes, std::size_t count) {
  TextReading& reading = *check.reading;
  if (check.ended || count == 0) return;
  if (reading.bomPossible) watchByteOrderMark(check, bytes, count);
  const std::uint8_t* end = bytes + count;
  if (const std::uint8_t* found = firstOf(bytes, end, EndOfText); found != end) {
    end = found;
    check.ended = true;
    reading.endOfTextAt = reading.offset + static_cast<std::uint64_t>(end - bytes);
  }
  const std::uint8_t* at = bytes;
  if (reading.pendingCr) {
    reading.pendingCr = false;
    if (at < end && *at == LineFeed) {
      ++at;
      endedWithCrLf(reading);
    } else {
      reading.lastEndLoneCr = true;
    }
  }
  const std::uint8_t* nextBar = firstOf(at, end, LineSeparator);
  const std::uint8_t* nextNul = firstOf(at, end, 0);
  LineEnds lineEnds(at, end);
  LineFacts line = std::exchange(reading.carried, LineFacts{});  // what the last piece cut
  while (at < end) {
    if (nextBar < at) nextBar = firstOf(at, end, LineSeparator);
    if (nextNul < at) nextNul = firstOf(at, end, 0);
    const std::uint8_t* lineEnd = lineEnds.firstFrom(at);
    if (lineEnd == end) {
      addLineBytes(reading, line, at, end, nextBar, nextNul);
      break;
    }
    addLineBytes(reading, line, at, lineEnd, nextBar, nextNul);
    endLine(check, reading, line);
    line = LineFacts{};
    at = lineEnd + 1;
    if (*lineEnd == LineFeed) {
      reading.lastEndLoneCr = false;
    } else if (at == end) {
      reading.pendingCr = !check.ended;
      if (check.ended) reading.lastEndLoneCr = true;
    } else if (*at == LineFeed) {
      ++at;
      endedWithCrLf(reading);
    } else {
      reading.lastEndLoneCr = true;
    }
  }
  reading.carried = line;
  if (check.ended) reading.endOfTextLine = reading.line;
  reading.offset += count;
}

void finishTextCheck(TextCheck& check, std::uint64_t fileSize) {
  TextReading& reading = *check.reading;
  // A pipe tells no size; the bytes fed already are there for certain.
  fileSize = std::max(fileSize, reading.offset);
  if (reading.carried.length > 0)
    endLine(check, reading, std::exchange(reading.carried, LineFacts{}));
  if (reading.inCookie) endCookie(check);
  if (reading.bom) {
    std::string message =
        "UTF-8 byte-order mark: TinFill takes its 3 bytes for text at the start of the line";
    if (reading.afterBom == '%') message += ", so the description line becomes a cookie";
    addFinding(check, 1, TextProblem::ByteOrderMark, std::move(message));
  }
  if (check.ended && fileSize > reading.endOfTextAt + 1) {
    addFinding(check, reading.endOfTextLine, TextProblem::EndOfTextBeforeEnd,
               "Ctrl-Z at byte " + std::to_string(reading.endOfTextAt) + ": TinFill ignores the " +
                   plural(fileSize - reading.endOfTextAt - 1, "byte", "bytes") + " behind it");
  }
  if (reading.doubledLineEnds > 0) {
    addFinding(check, reading.firstDoubledLineEnd, TextProblem::DoubledLineEnds,
               plural(reading.doubledLineEnds, "line ends", "lines end") +
                   " CR CR LF, the first here: line ends converted twice, so every line becomes "
                   "a cookie of its own");
  }
  if (reading.nulLines > 0) {
    addFinding(check, reading.firstNulLine, TextProblem::BinaryData,
               "binary data (a NUL byte): is this strfile's index?");
  }
  if (reading.percentLines > 0) {
    addFinding(check, reading.firstPercentLine, TextProblem::PercentLines,
               plural(reading.percentLines, "line", "lines") +
                   " holding only '%' inside cookies, the first here: they separate nothing and "
                   "become cookie text");
  }
  if (reading.descriptionLines > 1) {
    addFinding(check, reading.firstDescriptionLine, TextProblem::SeveralDescriptions,
               std::to_string(reading.descriptionLines) +
                   " description lines, the first here: only the last one, on line " +
                   std::to_string(reading.lastDescriptionLine) + ", counts");
  }
  if (reading.lastDescriptionLength > DescriptionCapacity) {
    addFinding(check, reading.lastDescriptionLine, TextProblem::LongDescription,
               "description of " + std::to_string(reading.lastDescriptionLength) +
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
