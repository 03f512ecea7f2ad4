#include "formats/text_check.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "formats/cookie_text.h"
#include "formats/datafile.h"

namespace tin {
namespace {

constexpr std::uint8_t ByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr std::size_t ShownTextCapacity = 40;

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

// A whole line has been read (its line end, if any, is not part of it).
void endLine(TextCheck& check) {
  const std::uint64_t length = check.lineLength;
  const std::uint64_t kept = std::min<std::uint64_t>(length, LineCapacity);
  if (length == 0) {
    if (check.inCookie) endCookie(check);
  } else if (!check.inCookie && check.lineFirst == '%') {
    ++check.descriptionLines;
    if (check.descriptionLines == 1) check.firstDescriptionLine = check.line;
    check.lastDescriptionLine = check.line;
    check.lastDescriptionLength = static_cast<std::size_t>(kept - 1);
    check.description = check.lineHead.substr(1, DescriptionCapacity);
  } else {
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
    check.cookieLength += kept + (kept < LineCapacity ? 1 : 0);
    check.fullLineBefore = length == LineCapacity ? check.line : 0;
  }
  check.lineLength = 0;
  check.lineHead.clear();
  check.lineFirst = -1;
  check.lineHasBar = false;
}

// Bytes of the line being read, none of them a CR or a Ctrl-Z. `nextBar` is
// the first '|' of the piece at or behind `begin` (or null), found once for
// many lines: most files hold none.
void takeLineBytes(TextCheck& check, const std::uint8_t* begin, const std::uint8_t* end,
                   const std::uint8_t* nextBar) {
  if (begin == end) return;
  const auto count = static_cast<std::size_t>(end - begin);
  if (check.lineLength == 0) check.lineFirst = begin[0];
  if (check.lineFirst == '%' && check.lineHead.size() <= DescriptionCapacity) {
    const std::size_t wanted = DescriptionCapacity + 1 - check.lineHead.size();
    check.lineHead.append(reinterpret_cast<const char*>(begin), std::min(wanted, count));
  }
  if (nextBar != nullptr && nextBar < end) check.lineHasBar = true;
  // Every LF here is one that no CR stands in front of.
  const std::uint8_t* from = begin;
  while (const void* found = std::memchr(from, LineFeed, static_cast<std::size_t>(end - from))) {
    const auto* lineFeed = static_cast<const std::uint8_t*>(found);
    if (check.loneLineFeeds++ == 0) {
      check.firstLoneLineFeedLine = check.line;
      // The text in front of it, from the last line end in this piece on.
      const std::uint8_t* start = lineFeed;
      while (start > begin && start[-1] != LineFeed) --start;
      // A line that began in an earlier piece: its start was carried over.
      if (start == begin && check.lineLength > 0) check.firstLoneLineFeedText = check.carriedHead;
      check.firstLoneLineFeedText.append(reinterpret_cast<const char*>(start),
                                         static_cast<std::size_t>(lineFeed - start));
      check.firstLoneLineFeedText.resize(
          std::min(check.firstLoneLineFeedText.size(), ShownTextCapacity));
    }
    from = lineFeed + 1;
  }
  check.lineLength += count;
}

}  // namespace

void checkTextBytes(TextCheck& check, const std::uint8_t* bytes, std::size_t count) {
  if (check.ended || count == 0) return;
  if (check.bomPossible) watchByteOrderMark(check, bytes, count);
  const std::uint8_t* end = bytes + count;
  if (const void* found = std::memchr(bytes, EndOfText, count)) {
    end = static_cast<const std::uint8_t*>(found);
    check.ended = true;
    check.endOfTextAt = check.offset + static_cast<std::uint64_t>(end - bytes);
  }
  const std::uint8_t* at = bytes;
  if (check.pendingCr && at < end && *at == LineFeed) ++at;
  check.pendingCr = false;
  const std::uint8_t* nextBar = nullptr;
  const auto findBar = [&] {
    nextBar = static_cast<const std::uint8_t*>(
        std::memchr(at, LineSeparator, static_cast<std::size_t>(end - at)));
  };
  findBar();
  while (at < end) {
    if (nextBar != nullptr && nextBar < at) findBar();
    const void* found = std::memchr(at, CarriageReturn, static_cast<std::size_t>(end - at));
    if (found == nullptr) {
      const bool lineStartsHere = check.lineLength == 0;
      takeLineBytes(check, at, end, nextBar);
      if (check.loneLineFeeds == 0) {
        if (lineStartsHere) check.carriedHead.clear();
        const std::size_t room =
            ShownTextCapacity - std::min(check.carriedHead.size(), ShownTextCapacity);
        check.carriedHead.append(reinterpret_cast<const char*>(at),
                                 std::min(room, static_cast<std::size_t>(end - at)));
      }
      break;
    }
    const auto* lineEnd = static_cast<const std::uint8_t*>(found);
    takeLineBytes(check, at, lineEnd, nextBar);
    endLine(check);
    ++check.line;
    at = lineEnd + 1;
    if (at == end) {
      check.pendingCr = true;
    } else if (*at == LineFeed) {
      ++at;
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
  if (check.loneLineFeeds > 0) {
    addFinding(check, check.firstLoneLineFeedLine, TextProblem::LoneLineFeeds,
               plural(check.loneLineFeeds, "line ends", "lines end") +
                   " with LF alone, the first \"" + check.firstLoneLineFeedText +
                   "\": TinFill ends lines at CR only and reads them as one line");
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
