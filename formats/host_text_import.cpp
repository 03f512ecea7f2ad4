#include "formats/host_text_import.h"

#include <algorithm>

#include "formats/cookie_text.h"
#include "formats/datafile.h"

namespace tin {
namespace {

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
    textLength += line.size() + (line.size() < LineCapacity ? 1 : 0);
  }
  if (textLength > MaxCookieBodySize) {
    where = first;
    return "its " + std::to_string(textLength) + " bytes; a cookie holds 65535";
  }
  return {};
}

void takeCookie(ImportedText& text, const std::vector<std::string_view>& lines, std::size_t first,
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

}  // namespace

ImportedText importHostText(std::string_view bytes, CookieSeparator separator) {
  ImportedText text;
  if (bytes.starts_with(ByteOrderMark)) bytes.remove_prefix(ByteOrderMark.size());
  const std::vector<std::string_view> lines = splitLines(bytes);
  text.fortune = separator == CookieSeparator::Percent ||
                 (separator == CookieSeparator::Decide &&
                  std::find(lines.begin(), lines.end(), PercentLine) != lines.end());
  std::size_t start = 0;
  if (!text.fortune) {
    for (; start < lines.size(); ++start) {
      if (lines[start].empty()) continue;
      if (lines[start].front() != '%') break;
      // A description that would break its own line stays out of the file.
      if (lines[start].find_first_of(std::string_view("\r\x1a", 2)) != std::string_view::npos) {
        text.leftOut.push_back({start + 1, "a description holding a CR or Ctrl-Z"});
        continue;
      }
      text.hasDescription = true;
      text.description = lines[start].substr(1);
    }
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

}  // namespace tin
