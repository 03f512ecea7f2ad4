// The streaming import against the whole-file statement of its rules that it
// replaced (kept here as the model): seeded files of the bytes that matter,
// fed in pieces of every small size, must give the same cookies, reasons,
// line numbers and counts.
#include "formats/host_text_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cookie_text.h"
#include "formats/datafile.h"

namespace tin {
namespace {

struct ModelCookie {
  std::size_t firstLine = 0;
  std::size_t lineCount = 0;
  std::uint64_t sourceLine = 0;
};

struct ModelText {
  bool fortune = false;
  std::vector<std::string_view> lines;
  std::vector<ModelCookie> cookies;
  std::vector<LeftOutCookie> leftOut;
  std::uint64_t cookiesWithBlankedLines = 0;
  std::uint64_t cookiesWithEdgeLinesDropped = 0;
};

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view PercentLine = "%";
constexpr std::string_view BlankLine = " ";

std::vector<std::string_view> splitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t lineFeed = std::min(bytes.find('\n', at), bytes.size());
    std::string_view line = bytes.substr(at, lineFeed - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = lineFeed + 1;
  }
  return lines;
}

// Why the cookie text file cannot hold the cookie of these lines, naming the
// line (an index into `lines`), or an empty reason when it can.
std::string reasonToLeaveOut(const std::vector<std::string_view>& lines, std::size_t first,
                             std::size_t count, std::size_t& where) {
  where = first;
  if (lines[first].front() == '%') {
    return "its first line begins with '%', so it would be taken for a description";
  }
  std::uint64_t textLength = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    const std::string_view line = lines[i];
    where = i;
    if (line.size() > LineCapacity) {
      return "a line of " + std::to_string(line.size()) + " characters; the format holds 255";
    }
    if (line.size() == LineCapacity && i + 1 < first + count) {
      return "a line of 255 characters with more behind it; the datafile would join them";
    }
    if (line.find(static_cast<char>(EndOfText)) != std::string_view::npos) {
      return "a Ctrl-Z, which would end the cookie text file there";
    }
    if (line.find('\r') != std::string_view::npos) {
      return "a CR inside a line, which would end the line there";
    }
    if (line.find(LineSeparator) != std::string_view::npos) {
      return "a '|', which would show as a line break";
    }
    if (line == PercentLine) {
      return "a line of only '%', which would split the cookie in two when it is exported";
    }
    // An empty line inside the cookie is kept as a blank.
    const std::size_t kept = line.empty() ? BlankLine.size() : line.size();
    textLength += kept + (kept < LineCapacity ? 1 : 0);
  }
  if (textLength > MaxCookieBodySize) {
    where = first;
    return "its " + std::to_string(textLength) + " bytes; a cookie holds 65535";
  }
  return {};
}

void takeCookie(ModelText& text, const std::vector<std::string_view>& lines, std::size_t first,
                std::size_t count) {
  // A fortune cookie's empty lines at its start and end separate nothing here.
  std::size_t end = first + count;
  const std::size_t untrimmedFirst = first;
  const std::size_t untrimmedEnd = end;
  while (first < end && lines[first].empty()) ++first;
  while (end > first && lines[end - 1].empty()) --end;
  if (first == end) return;
  std::size_t where = 0;
  std::string reason = reasonToLeaveOut(lines, first, end - first, where);
  if (!reason.empty()) {
    text.leftOut.push_back({where + 1, std::move(reason)});
    return;
  }
  if (first != untrimmedFirst || end != untrimmedEnd) ++text.cookiesWithEdgeLinesDropped;
  bool blanked = false;
  text.cookies.push_back({text.lines.size(), end - first, first + 1});
  for (std::size_t i = first; i < end; ++i) {
    // An empty line would end the cookie: one blank keeps its place.
    blanked |= lines[i].empty();
    text.lines.push_back(lines[i].empty() ? BlankLine : lines[i]);
  }
  if (blanked) ++text.cookiesWithBlankedLines;
}

ModelText modelImport(std::string_view bytes, CookieSeparator separator) {
  ModelText text;
  if (bytes.starts_with(ByteOrderMark)) bytes.remove_prefix(ByteOrderMark.size());
  const std::vector<std::string_view> lines = splitLines(bytes);
  text.fortune = separator == CookieSeparator::Percent ||
                 (separator == CookieSeparator::Decide &&
                  std::find(lines.begin(), lines.end(), PercentLine) != lines.end());
  std::size_t start = 0;
  // Paragraphs: '%' lines in front of the first cookie are the description.
  while (!text.fortune && start < lines.size() &&
         (lines[start].empty() || lines[start][0] == '%')) {
    ++start;
  }
  for (std::size_t i = start; i <= lines.size(); ++i) {
    const bool separates =
        i == lines.size() || (text.fortune ? lines[i] == PercentLine : lines[i].empty());
    if (!separates) continue;
    if (i > start) takeCookie(text, lines, start, i - start);
    start = i + 1;
  }
  return text;
}

// CR and LF shown, so that a failure shows where the line ends are.
std::string visible(std::string_view bytes) {
  std::string shown;
  for (const char byte : bytes)
    shown += byte == '\r' ? "\\r" : byte == '\n' ? "\\n" : std::string(1, byte);
  return shown;
}

// What a reading gives, as one comparable text.
std::string describe(bool fortune, const std::vector<std::string>& cookies,
                     const std::vector<std::uint64_t>& sourceLines,
                     const std::vector<LeftOutCookie>& leftOut, std::uint64_t blanked,
                     std::uint64_t edges) {
  std::string text = fortune ? "fortune\n" : "paragraphs\n";
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    text += "cookie at " + std::to_string(sourceLines[i]) + ": [" + visible(cookies[i]) + "]\n";
  }
  for (const LeftOutCookie& cookie : leftOut) {
    text += "left out at " + std::to_string(cookie.sourceLine) + ": " + cookie.reason + "\n";
  }
  return text + std::to_string(blanked) + " blanked, " + std::to_string(edges) + " trimmed\n";
}

std::string modelReading(std::string_view bytes, CookieSeparator separator) {
  const ModelText model = modelImport(bytes, separator);
  std::vector<std::string> cookies;
  std::vector<std::uint64_t> sourceLines;
  for (const ModelCookie& cookie : model.cookies) {
    // As the cookie text file holds it: each line ended by CR LF, then an empty line.
    std::string written;
    for (std::size_t i = cookie.firstLine; i < cookie.firstLine + cookie.lineCount; ++i) {
      written += std::string(model.lines[i]) + "\r\n";
    }
    cookies.push_back(written + "\r\n");
    sourceLines.push_back(cookie.sourceLine);
  }
  return describe(model.fortune, cookies, sourceLines, model.leftOut, model.cookiesWithBlankedLines,
                  model.cookiesWithEdgeLinesDropped);
}

// The streaming import, fed in pieces of `pieceSize` bytes.
std::string streamedReading(std::string_view bytes, CookieSeparator separator,
                            std::size_t pieceSize) {
  const auto feed = [&](auto take) {
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) take(bytes.substr(at, pieceSize));
  };
  bool fortune = separator == CookieSeparator::Percent;
  if (separator == CookieSeparator::Decide) {
    PercentLineSearch search;
    feed([&](std::string_view piece) { searchPercentLine(search, piece); });
    finishPercentLineSearch(search);
    fortune = search.found;
  }
  HostTextImport importer;
  importer.fortune = fortune;
  importer.skipsDescription = !fortune;
  std::vector<std::string> cookies;
  std::vector<std::uint64_t> sourceLines;
  std::vector<LeftOutCookie> leftOut;
  importer.keep = [&](std::string_view cookieLines, std::uint64_t sourceLine) {
    cookies.emplace_back(cookieLines);
    sourceLines.push_back(sourceLine);
  };
  importer.leaveOut = [&](const LeftOutCookie& cookie) { leftOut.push_back(cookie); };
  feed([&](std::string_view piece) { importHostBytes(importer, piece); });
  finishHostImport(importer);
  EXPECT_EQ(importer.cookiesKept, cookies.size());
  EXPECT_EQ(importer.cookiesLeftOut, leftOut.size());
  return describe(fortune, cookies, sourceLines, leftOut, importer.cookiesWithBlankedLines,
                  importer.cookiesWithEdgeLinesDropped);
}

std::string randomHostText(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "a",  "b",  " ",   "%",    "|",    "\r",           "\n",
      "\n", "\n", "%\n", "\r\n", "\x1a", "\xEF\xBB\xBF", "Aa\n",
  };
  std::string bytes;
  if (random() % 6 == 0) bytes += "\xEF\xBB\xBF";
  const std::size_t size = random() % 1500;
  while (bytes.size() < size) {
    switch (random() % 50) {
      case 0:
        bytes.append(250 + random() % 10, 'w');  // lines near 255 characters
        break;
      case 1:
        bytes.append(random() % 150, '\n');  // runs of empty lines, some across 64 bytes
        break;
      case 2:
        bytes.append(random() % 70, 'x');  // line ends at every place in 64 bytes
        break;
      default:
        bytes += pieces[random() % pieces.size()];
    }
  }
  return bytes;
}

TEST(HostTextImport, StreamedInPiecesItKeepsAndLeavesOutWhatTheRulesSay) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 400; ++round) {
    const std::string bytes = randomHostText(random);
    for (const CookieSeparator separator :
         {CookieSeparator::Decide, CookieSeparator::Percent, CookieSeparator::EmptyLines}) {
      const std::string expected = modelReading(bytes, separator);
      for (const std::size_t pieceSize :
           {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{63},
            std::size_t{64}, std::size_t{65}, std::size_t{256}, bytes.size() + 1}) {
        ASSERT_EQ(streamedReading(bytes, separator, pieceSize), expected)
            << "round " << round << ", pieces of " << pieceSize;
      }
    }
  }
}

// Places where the kernel's steps (32 bytes; 64 is two of them) meet a line
// end, fed whole and in pieces that cut them again.
TEST(HostTextImport, LineEndsAtTheEdgesOfWhatIsLookedAtTogether) {
  const std::string x62(62, 'x');
  const std::string x63(63, 'x');
  const std::string cases[] = {
      x63 + "\r\nB\n%\nC\n",                   // CR the last of 64 bytes, its LF the next
      x62 + "\r\r\nB\n%\n",                    // a CR inside the line just in front of it
      x63 + "|" + x63 + "\nB\n%\nC\n",         // '|' the last of 64 bytes, the line goes on
      "A\n" + std::string(200, '\n') + "B\n",  // a run of empty lines over many blocks
      "A\n%\n" + std::string(130, '\n') + "B\n" + std::string(70, '\n') + "C\n%\n",
      x63 + "\r",          // the last byte a CR, no LF behind it
      x63 + "\x1a\n%\nB",  // Ctrl-Z the first of the next 64 bytes
  };
  for (const std::string& bytes : cases) {
    for (const CookieSeparator separator : {CookieSeparator::Decide, CookieSeparator::EmptyLines}) {
      const std::string expected = modelReading(bytes, separator);
      for (const std::size_t pieceSize :
           {std::size_t{1}, std::size_t{64}, std::size_t{65}, std::size_t{66}, bytes.size()}) {
        EXPECT_EQ(streamedReading(bytes, separator, pieceSize), expected)
            << visible(bytes) << ", pieces of " << pieceSize;
      }
    }
  }
}

// A blank kept for an empty line is a byte and its separator in the cookie,
// as TinFill reads it back: 255 lines of 254 characters (255 bytes each) and
// 255 blanks make 65535 bytes, one blank more is a cookie too long.
TEST(HostTextImport, ABlankForAnEmptyLineCountsTwoBytesOfTheCookie) {
  const auto cookieWithBlanks = [](std::size_t blanks) {
    std::string bytes;
    // One blank in each of the 254 gaps between the lines, the rest in the first.
    for (std::size_t i = 0; i < 255; ++i) {
      bytes += std::string(254, 'b') + "\n";
      if (i == 0) bytes.append(blanks - 253, '\n');
      if (i > 0 && i < 254) bytes += '\n';
    }
    return bytes + "%\n";
  };
  const std::string kept = streamedReading(cookieWithBlanks(255), CookieSeparator::Decide, 4096);
  EXPECT_NE(kept.find("cookie at 1:"), std::string::npos);
  EXPECT_NE(kept.find("1 blanked"), std::string::npos);
  const std::string tooLong = streamedReading(cookieWithBlanks(256), CookieSeparator::Decide, 4096);
  EXPECT_NE(tooLong.find("left out at 1: its 65537 bytes; a cookie holds 65535"), std::string::npos)
      << tooLong;
}

TEST(HostTextImport, ACookieTooLongIsLeftOutWithItsFullLength) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += std::string(250, 'q') + "\n";  // 300 x 251 bytes
  bytes += "%\nB\n";
  EXPECT_EQ(streamedReading(bytes, CookieSeparator::Decide, 4096),
            modelReading(bytes, CookieSeparator::Decide));
  EXPECT_NE(modelReading(bytes, CookieSeparator::Decide).find("its 75300 bytes"),
            std::string::npos);
}

}  // namespace
}  // namespace tin
