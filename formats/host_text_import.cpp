#include "formats/host_text_import.h"

#include <algorithm>

#include "formats/cookie_text.h"
#include "formats/datafile.h"

namespace tin {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view BlankLine = " ";
// Every character of a line the format can hold, its CR and one more: a
// longer line is left out for its length alone.
constexpr std::size_t HeadCapacity = LineCapacity + 2;

template <typename Take>
void endHostLine(HostLineSplitter& splitter, std::string_view inPlace, Take& take) {
  const std::uint64_t length = splitter.length - (splitter.lastWasCr ? 1 : 0);
  std::string_view head = inPlace.data() != nullptr ? inPlace : std::string_view(splitter.head);
  head = head.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), length)));
  take({head, length});
  splitter.head.clear();
  splitter.length = 0;
  splitter.lastWasCr = false;
}

// Called for every line of the file: `take` is a template argument, not a
// std::function, so that a file of short lines does not pay a call through
// a pointer for each.
template <typename Take>
void splitLineBytes(HostLineSplitter& splitter, std::string_view piece, Take& take) {
  while (!piece.empty()) {
    if (splitter.length == 0 && piece.front() == '\n') {
      // An empty line, the commonest line of all, without a search.
      const HostLine empty{std::string_view("", 0), 0};
      take(empty);
      piece.remove_prefix(1);
      continue;
    }
    const std::size_t lineFeed = piece.find('\n');
    const std::string_view part = piece.substr(0, lineFeed);
    splitter.length += part.size();
    if (!part.empty()) splitter.lastWasCr = part.back() == '\r';
    if (lineFeed == std::string_view::npos) {
      const std::size_t room = HeadCapacity - std::min(splitter.head.size(), HeadCapacity);
      splitter.head.append(part.substr(0, room));
      return;
    }
    if (splitter.length == part.size()) {
      // The whole line stands in the piece: it is used where it stands.
      endHostLine(splitter, part.empty() ? std::string_view("", 0) : part, take);
    } else {
      const std::size_t room = HeadCapacity - std::min(splitter.head.size(), HeadCapacity);
      splitter.head.append(part.substr(0, room));
      endHostLine(splitter, {}, take);
    }
    piece.remove_prefix(lineFeed + 1);
  }
}

std::string_view leaveOutOnlyFor(const HostLine& line) {
  if (line.head.find(static_cast<char>(EndOfText)) != std::string_view::npos) {
    return "a Ctrl-Z, which would end the cookie text file there";
  }
  if (line.head.find('\r') != std::string_view::npos) {
    return "a CR inside a line, which would end the line there";
  }
  if (line.head.find(LineSeparator) != std::string_view::npos) {
    return "a '|', which would show as a line break";
  }
  if (line.length == 1 && line.head[0] == '%') {
    return "a line of only '%', which would split the cookie in two when it is exported";
  }
  return {};
}

void setReason(HostTextImport& import, std::uint64_t line, std::string_view reason) {
  if (import.reasonLine != 0) return;
  import.reasonLine = line;
  import.reason = reason;
}

// The lines are stored only while the cookie may still be kept.
void storeLine(HostTextImport& import, std::string_view line) {
  if (import.reasonLine != 0 || import.textLength > MaxCookieBodySize) return;
  import.text.append(line);
  import.lineEnds.push_back(import.text.size());
}

void endCookie(HostTextImport& import) {
  if (!import.started) return;  // two separators in a row
  if (import.firstLine != 0) {
    if (import.fullLine != 0 && !import.fullLineReason.empty()) {
      setReason(import, import.fullLine, import.fullLineReason);
    }
    if (import.textLength > MaxCookieBodySize) {
      setReason(import, import.firstLine,
                "its " + std::to_string(import.textLength) + " bytes; a cookie holds 65535");
    }
    if (import.reasonLine != 0) {
      ++import.cookiesLeftOut;
      if (import.leaveOut) import.leaveOut({import.reasonLine, import.reason});
    } else {
      // A fortune cookie's empty lines at its start and end separate nothing here.
      if (import.leadingEmpty > 0 || import.pendingEmpty > 0) ++import.cookiesWithEdgeLinesDropped;
      if (import.blanked) ++import.cookiesWithBlankedLines;
      ++import.cookiesKept;
      if (import.keep) {
        std::vector<std::string_view>& lines = import.keptLines;
        lines.clear();
        std::size_t start = 0;
        for (const std::size_t end : import.lineEnds) {
          lines.push_back(std::string_view(import.text).substr(start, end - start));
          start = end;
        }
        import.keep(lines, import.firstLine);
      }
    }
  }
  import.started = false;
  import.firstLine = 0;
  import.leadingEmpty = 0;
  import.pendingEmpty = 0;
  import.blanked = false;
  import.textLength = 0;
  import.reasonLine = 0;
  import.reason.clear();
  import.fullLine = 0;
  import.fullLineReason.clear();
  import.text.clear();
  import.lineEnds.clear();
}

void takeNonEmptyLine(HostTextImport& import, const HostLine& line) {
  if (import.firstLine == 0) {
    import.firstLine = import.line;
    if (line.head.front() == '%') {
      setReason(import, import.line,
                "its first line begins with '%', so it would be taken for a description");
    }
  } else {
    // Empty lines inside the cookie stay: one blank keeps the place of each.
    for (; import.pendingEmpty > 0; --import.pendingEmpty) {
      import.blanked = true;
      import.textLength += 1;
      storeLine(import, BlankLine);
    }
    if (import.fullLine != 0) {
      setReason(import, import.fullLine,
                "a line of 255 characters with more behind it; the datafile would join them");
    }
  }
  import.fullLine = 0;
  if (line.length > LineCapacity) {
    setReason(import, import.line,
              "a line of " + std::to_string(line.length) + " characters; the format holds 255");
  } else if (line.length == LineCapacity) {
    // Whether more of the cookie follows decides what is wrong with it.
    import.fullLine = import.line;
    import.fullLineReason = leaveOutOnlyFor(line);
  } else if (const std::string_view reason = leaveOutOnlyFor(line); !reason.empty()) {
    setReason(import, import.line, reason);
  }
  import.textLength += line.length + (line.length < LineCapacity ? 1 : 0);
  storeLine(import, line.head);
}

void takeLine(HostTextImport& import, const HostLine& line) {
  ++import.line;
  if (import.skipsDescription && !import.pastDescription) {
    if (line.length == 0 || line.head[0] == '%') return;
    import.pastDescription = true;
  }
  const bool separates =
      import.fortune ? line.length == 1 && line.head[0] == '%' : line.length == 0;
  if (separates) {
    endCookie(import);
  } else if (line.length > 0) {
    import.started = true;
    takeNonEmptyLine(import, line);
  } else {
    import.started = true;
    ++(import.firstLine == 0 ? import.leadingEmpty : import.pendingEmpty);
  }
}

template <typename Take>
void splitLines(HostLineSplitter& splitter, std::string_view piece, Take& take) {
  // The mark is looked for in the file's first three bytes, wherever the pieces cut them.
  while (splitter.offset < ByteOrderMark.size() && !piece.empty()) {
    const char byte = piece.front();
    if (byte != ByteOrderMark[splitter.offset]) {
      const std::string seen(ByteOrderMark.substr(0, splitter.offset));
      splitter.offset = ByteOrderMark.size();
      splitLineBytes(splitter, seen, take);
      break;
    }
    ++splitter.offset;
    piece.remove_prefix(1);
  }
  splitter.offset += piece.size();
  splitLineBytes(splitter, piece, take);
}

template <typename Take>
void finishLines(HostLineSplitter& splitter, Take& take) {
  if (splitter.offset < ByteOrderMark.size()) {
    // Fewer bytes than a mark has: they are the file's text.
    const std::string seen(ByteOrderMark.substr(0, splitter.offset));
    splitter.offset = ByteOrderMark.size();
    splitLineBytes(splitter, seen, take);
  }
  if (splitter.length > 0) endHostLine(splitter, {}, take);
}

}  // namespace

void splitHostLines(HostLineSplitter& splitter, std::string_view piece,
                    const std::function<void(const HostLine&)>& take) {
  splitLines(splitter, piece, take);
}

void finishHostLines(HostLineSplitter& splitter, const std::function<void(const HostLine&)>& take) {
  finishLines(splitter, take);
}

void searchPercentLine(PercentLineSearch& search, std::string_view piece) {
  auto take = [&](const HostLine& line) {
    if (line.length == 1 && line.head[0] == '%') search.found = true;
  };
  splitLines(search.splitter, piece, take);
}

void finishPercentLineSearch(PercentLineSearch& search) {
  auto take = [&](const HostLine& line) {
    if (line.length == 1 && line.head[0] == '%') search.found = true;
  };
  finishLines(search.splitter, take);
}

namespace {

void takeDescriptionLine(DescriptionSearch& search, const HostLine& line) {
  ++search.line;
  if (search.done || line.length == 0) return;
  if (line.head[0] != '%') {
    search.done = true;
    return;
  }
  // A description that would break its own line stays out of the file.
  if (line.head.find_first_of(std::string_view("\r\x1a", 2)) != std::string_view::npos) {
    search.refusedLine = search.line;
    return;
  }
  search.found = true;
  search.description = std::string(line.head.substr(1));
}

}  // namespace

void searchDescription(DescriptionSearch& search, std::string_view piece) {
  auto take = [&](const HostLine& line) { takeDescriptionLine(search, line); };
  splitLines(search.splitter, piece, take);
}

void finishDescriptionSearch(DescriptionSearch& search) {
  auto take = [&](const HostLine& line) { takeDescriptionLine(search, line); };
  finishLines(search.splitter, take);
}

void importHostBytes(HostTextImport& import, std::string_view piece) {
  auto take = [&](const HostLine& line) { takeLine(import, line); };
  splitLines(import.splitter, piece, take);
}

void finishHostImport(HostTextImport& import) {
  auto take = [&](const HostLine& line) { takeLine(import, line); };
  finishLines(import.splitter, take);
  endCookie(import);
}

ImportedText importHostText(std::string_view bytes, CookieSeparator separator) {
  ImportedText text;
  text.fortune = separator == CookieSeparator::Percent;
  if (separator == CookieSeparator::Decide) {
    PercentLineSearch search;
    searchPercentLine(search, bytes);
    finishPercentLineSearch(search);
    text.fortune = search.found;
  }
  HostTextImport importer;
  importer.fortune = text.fortune;
  importer.skipsDescription = !text.fortune;
  importer.keep = [&](const std::vector<std::string_view>& lines, std::uint64_t sourceLine) {
    text.cookies.push_back({text.lines.size(), lines.size(), sourceLine});
    for (const std::string_view line : lines) {
      text.storage.emplace_back(line);
      text.lines.push_back(text.storage.back());
    }
  };
  importer.leaveOut = [&](const LeftOutCookie& cookie) { text.leftOut.push_back(cookie); };
  importHostBytes(importer, bytes);
  finishHostImport(importer);
  text.cookiesWithBlankedLines = importer.cookiesWithBlankedLines;
  text.cookiesWithEdgeLinesDropped = importer.cookiesWithEdgeLinesDropped;
  return text;
}

}  // namespace tin
