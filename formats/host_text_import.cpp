#include "formats/host_text_import.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "formats/byte_scan.h"
#include "formats/cookie_text.h"
#include "formats/datafile.h"

namespace tin {

// One line of the host file as the importer sees it: its first characters
// (all of them up to LineCapacity + 1), its full length, the line end gone.
struct HostLine {
  std::string_view head;
  std::uint64_t length = 0;
  // Bytes that may be read from head.data() on, at least head.size(): a line
  // that stands in the piece is copied sixteen bytes at a time.
  std::size_t readable = 0;
  // No CR, Ctrl-Z or '|' stands in it, so there is nothing to look for; false
  // when one may.
  bool plain = false;
};

// Cuts the host file into lines at LF (a CR in front of it goes with it),
// after a leading byte-order mark. Keeps only the head of a long line, and of
// a line that the pieces cut, between two pieces.
struct HostLineSplitter {
  std::uint64_t offset = 0;  // bytes fed so far
  std::string head;          // the start of the line being read
  std::uint64_t length = 0;  // its bytes so far
  bool lastWasCr = false;    // its last byte so far is a CR
};

struct ImportReading {
  HostTextImport* owner = nullptr;  // whose rules and counts these are: set for each piece
  HostLineSplitter splitter;
  bool pastDescription = false;
  std::uint64_t line = 0;  // lines read so far
  // The cookie being read.
  bool started = false;         // a line of it has been read
  std::uint64_t firstLine = 0;  // its first non-empty line, 0 while it has none
  std::uint64_t leadingEmpty = 0;
  std::uint64_t pendingEmpty = 0;  // empty lines behind its last non-empty line
  bool blanked = false;
  std::uint64_t textLength = 0;
  std::uint64_t reasonLine = 0;  // 0: nothing found against it so far
  std::string reason;
  std::uint64_t fullLine = 0;  // its last non-empty line, if that has 255 characters
  std::string fullLineReason;  // what else is wrong with that line, if anything
  // Its lines as written, while it may still be kept: never more than twice
  // what a cookie holds, so the room is taken once.
  std::unique_ptr<char[]> lines;
  std::size_t linesUsed = 0;
};

PercentLineSearch::PercentLineSearch() : splitter(std::make_unique<HostLineSplitter>()) {}
PercentLineSearch::~PercentLineSearch() = default;
DescriptionSearch::DescriptionSearch() : splitter(std::make_unique<HostLineSplitter>()) {}
DescriptionSearch::~DescriptionSearch() = default;
HostTextImport::HostTextImport() : reading(std::make_unique<ImportReading>()) {}
HostTextImport::~HostTextImport() = default;

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view BlankLine = " ";
// Every character of a line the format can hold, its CR and one more: a
// longer line is left out for its length alone.
constexpr std::size_t HeadCapacity = LineCapacity + 2;
// A kept cookie as written: each line of at most 255 characters costs its
// length and at most one more in the cookie, and two more (CR LF) written,
// then the empty line; and 64 bytes of slack for the wide copy.
constexpr std::size_t LinesRoom = 2 * std::size_t{MaxCookieBodySize} + 2 + 64;
constexpr char LineEnd[] = {'\r', '\n'};

// The first LF in [at, at + count), or count.
std::size_t findLineFeed(const char* at, std::size_t count) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(at);
  return static_cast<std::size_t>(ByteScan<NoLowBytes, LineFeed>(bytes, bytes + count).next() -
                                  bytes);
}

// The line the pieces cut, now whole: only its head was kept.
template <typename Take>
void endCarriedLine(HostLineSplitter& splitter, Take& take) {
  const std::uint64_t length = splitter.length - (splitter.lastWasCr ? 1 : 0);
  std::string_view head(splitter.head);
  head = head.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), length)));
  take.line(HostLine{head, length, head.size(), false});
  splitter.head.clear();
  splitter.length = 0;
  splitter.lastWasCr = false;
}

void carryLinePart(HostLineSplitter& splitter, std::string_view part) {
  const std::size_t room = HeadCapacity - std::min(splitter.head.size(), HeadCapacity);
  splitter.head.append(part.substr(0, room));
  splitter.length += part.size();
  if (!part.empty()) splitter.lastWasCr = part.back() == '\r';
}

// Called for every line of the file: the kernel walks its LF, CR, Ctrl-Z and
// '|' bytes together, and a line that stands whole in the piece is handed on
// where it stands. Runs of empty lines go on as one count.
template <typename Take>
void splitLineBytes(HostLineSplitter& splitter, std::string_view piece, Take& take) {
  const char* const data = piece.data();
  const std::size_t size = piece.size();
  std::size_t lineStart = 0;
  if (splitter.length > 0) {
    const std::size_t lineFeed = findLineFeed(data, size);
    carryLinePart(splitter, piece.substr(0, lineFeed));
    if (lineFeed == size) return;
    endCarriedLine(splitter, take);
    lineStart = lineFeed + 1;
  }
  constexpr auto Separator = static_cast<std::uint8_t>(LineSeparator);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  ByteScan<NoLowBytes, LineFeed, CarriageReturn, EndOfText, Separator> stops(bytes + lineStart,
                                                                             bytes + size);
  constexpr std::size_t None = SIZE_MAX;
  std::size_t firstUnusual = None;  // the line's first CR, Ctrl-Z or '|'
  std::uint64_t emptyLines = 0;     // the run of empty lines not yet handed on
  for (const std::uint8_t* stop = stops.next(); stop != bytes + size; stop = stops.next()) {
    const auto at = static_cast<std::size_t>(stop - bytes);
    if (*stop != LineFeed) {
      if (firstUnusual == None) firstUnusual = at;
      continue;
    }
    if (at == lineStart) {
      // A run of empty lines is counted where it stands, and the walk goes on behind it.
      const std::size_t runEnd = at + runLength(stop, bytes + size, LineFeed);
      emptyLines += runEnd - at;
      lineStart = runEnd;
      if (runEnd > at + 1) stops = decltype(stops)(bytes + runEnd, bytes + size);
      continue;
    }
    if (emptyLines > 0) take.emptyLines(std::exchange(emptyLines, 0));
    // A CR right in front of the LF is the line's end, not a CR inside it.
    const bool endsInCr = data[at - 1] == '\r';
    const bool plain = firstUnusual == None || (endsInCr && firstUnusual == at - 1);
    const std::size_t length = at - lineStart - (endsInCr ? 1 : 0);
    take.line(HostLine{{data + lineStart, length}, length, size - lineStart, plain});
    lineStart = at + 1;
    firstUnusual = None;
  }
  if (emptyLines > 0) take.emptyLines(emptyLines);
  if (lineStart < size) carryLinePart(splitter, piece.substr(lineStart));
}

std::string_view leaveOutOnlyFor(const HostLine& line) {
  if (!line.plain) {
    if (line.head.find(static_cast<char>(EndOfText)) != std::string_view::npos) {
      return "a Ctrl-Z, which would end the cookie text file there";
    }
    if (line.head.find('\r') != std::string_view::npos) {
      return "a CR inside a line, which would end the line there";
    }
    if (line.head.find(LineSeparator) != std::string_view::npos) {
      return "a '|', which would show as a line break";
    }
  }
  if (line.length == 1 && line.head[0] == '%') {
    return "a line of only '%', which would split the cookie in two when it is exported";
  }
  return {};
}

void setReason(ImportReading& importer, std::uint64_t line, std::string_view reason) {
  if (importer.reasonLine != 0) return;
  importer.reasonLine = line;
  importer.reason = reason;
}

// The line and its CR LF, sixteen bytes at a time where bytes behind it can be
// read: sixty-four at once first, so that most lines take no loop, whose count
// a processor could not foresee.
[[gnu::always_inline]] inline void appendLine(ImportReading& importer, const HostLine& line) {
  char* to = importer.lines.get() + importer.linesUsed;
  const std::size_t size = line.head.size();
  if (line.readable >= std::max<std::size_t>(64, (size + 15) / 16 * 16)) {
    std::memcpy(to, line.head.data(), 64);
    for (std::size_t i = 64; i < size; i += 16) std::memcpy(to + i, line.head.data() + i, 16);
  } else if (line.readable >= (size + 15) / 16 * 16) {
    for (std::size_t i = 0; i < size; i += 16) std::memcpy(to + i, line.head.data() + i, 16);
  } else {
    std::memcpy(to, line.head.data(), size);
  }
  std::memcpy(to + size, LineEnd, sizeof LineEnd);
  importer.linesUsed += size + sizeof LineEnd;
}

// The lines are stored only while the cookie may still be kept, and then it
// is never longer than a cookie: its length is counted before.
[[gnu::always_inline]] inline void storeLine(ImportReading& importer, const HostLine& line) {
  if (importer.reasonLine != 0 || importer.textLength > MaxCookieBodySize) return;
  if (!importer.lines) importer.lines = std::make_unique_for_overwrite<char[]>(LinesRoom);
  appendLine(importer, line);
}

void endCookie(ImportReading& importer) {
  if (!importer.started) return;  // two separators in a row
  if (importer.firstLine != 0) {
    if (importer.fullLine != 0 && !importer.fullLineReason.empty()) {
      setReason(importer, importer.fullLine, importer.fullLineReason);
    }
    if (importer.textLength > MaxCookieBodySize) {
      setReason(importer, importer.firstLine,
                "its " + std::to_string(importer.textLength) + " bytes; a cookie holds 65535");
    }
    if (importer.reasonLine != 0) {
      ++importer.owner->cookiesLeftOut;
      if (importer.owner->leaveOut)
        importer.owner->leaveOut({importer.reasonLine, importer.reason});
    } else {
      // A fortune cookie's empty lines at its start and end separate nothing here.
      if (importer.leadingEmpty > 0 || importer.pendingEmpty > 0)
        ++importer.owner->cookiesWithEdgeLinesDropped;
      if (importer.blanked) ++importer.owner->cookiesWithBlankedLines;
      ++importer.owner->cookiesKept;
      if (importer.owner->keep) {
        std::memcpy(importer.lines.get() + importer.linesUsed, LineEnd, sizeof LineEnd);
        importer.owner->keep({importer.lines.get(), importer.linesUsed + sizeof LineEnd},
                             importer.firstLine);
      }
    }
  }
  importer.started = false;
  importer.firstLine = 0;
  importer.leadingEmpty = 0;
  importer.pendingEmpty = 0;
  importer.blanked = false;
  importer.textLength = 0;
  importer.reasonLine = 0;
  importer.reason.clear();
  importer.fullLine = 0;
  importer.fullLineReason.clear();
  importer.linesUsed = 0;
}

// What the lines in front of a cookie's line leave to it: the empty lines
// inside the cookie stay (one blank keeps the place of each), and a line of
// 255 characters with this one behind it is joined to it by the datafile.
[[gnu::noinline]] void takeLinesBefore(ImportReading& importer) {
  for (; importer.pendingEmpty > 0; --importer.pendingEmpty) {
    importer.blanked = true;
    importer.textLength += BlankLine.size() + 1;
    storeLine(importer, HostLine{BlankLine, BlankLine.size(), BlankLine.size(), true});
  }
  if (importer.fullLine != 0) {
    setReason(importer, importer.fullLine,
              "a line of 255 characters with more behind it; the datafile would join them");
    importer.fullLine = 0;
  }
}

// A line that may leave its cookie out, or keep it only if nothing follows.
[[gnu::noinline]] void judgeLine(ImportReading& importer, const HostLine& line) {
  if (line.length > LineCapacity) {
    setReason(importer, importer.line,
              "a line of " + std::to_string(line.length) + " characters; the format holds 255");
  } else if (line.length == LineCapacity) {
    // Whether more of the cookie follows decides what is wrong with it.
    importer.fullLine = importer.line;
    importer.fullLineReason = leaveOutOnlyFor(line);
  } else if (const std::string_view reason = leaveOutOnlyFor(line); !reason.empty()) {
    setReason(importer, importer.line, reason);
  }
}

[[gnu::always_inline]] inline void takeNonEmptyLine(ImportReading& importer, const HostLine& line) {
  if (importer.firstLine == 0) {
    importer.firstLine = importer.line;
    if (line.head.front() == '%') {
      setReason(importer, importer.line,
                "its first line begins with '%', so it would be taken for a description");
    }
  } else if ((importer.pendingEmpty | importer.fullLine) != 0) {
    takeLinesBefore(importer);
  }
  if (line.length >= LineCapacity || !line.plain || (line.length == 1 && line.head[0] == '%')) {
    judgeLine(importer, line);
  }
  // A line shorter than a line can hold is ended by a separator in the cookie.
  importer.textLength += line.length + (line.length < LineCapacity ? 1 : 0);
  storeLine(importer, line);
}

// Each line of the file.
[[gnu::always_inline]] inline void takeLine(ImportReading& importer, const HostLine& line) {
  ++importer.line;
  if (importer.owner->skipsDescription && !importer.pastDescription) {
    if (line.length == 0 || line.head[0] == '%') return;
    importer.pastDescription = true;
  }
  const bool separates =
      importer.owner->fortune ? line.length == 1 && line.head[0] == '%' : line.length == 0;
  if (separates) {
    endCookie(importer);
    return;
  }
  importer.started = true;
  if (line.length == 0) {
    ++(importer.firstLine == 0 ? importer.leadingEmpty : importer.pendingEmpty);
  } else {
    takeNonEmptyLine(importer, line);
  }
}

// The same as `count` calls of takeLine with an empty line.
void takeEmptyLines(ImportReading& importer, std::uint64_t count) {
  importer.line += count;
  if (importer.owner->skipsDescription && !importer.pastDescription) return;
  if (!importer.owner->fortune) {
    endCookie(importer);  // the first of them ends the cookie; the others end nothing
    return;
  }
  importer.started = true;
  (importer.firstLine == 0 ? importer.leadingEmpty : importer.pendingEmpty) += count;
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
  if (splitter.length > 0) endCarriedLine(splitter, take);
}

// What each reading does with the lines.
struct PercentLineTake {
  PercentLineSearch& search;
  void line(const HostLine& line) {
    if (line.length == 1 && line.head[0] == '%') search.found = true;
  }
  void emptyLines(std::uint64_t /*count*/) {}
};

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

struct DescriptionTake {
  DescriptionSearch& search;
  void line(const HostLine& line) { takeDescriptionLine(search, line); }
  void emptyLines(std::uint64_t count) { search.line += count; }
};

struct ImportTake {
  ImportReading& importer;
  [[gnu::always_inline]] void line(const HostLine& line) { takeLine(importer, line); }
  void emptyLines(std::uint64_t count) { takeEmptyLines(importer, count); }
};

}  // namespace

void searchPercentLine(PercentLineSearch& search, std::string_view piece) {
  PercentLineTake take{search};
  splitLines(*search.splitter, piece, take);
}

void finishPercentLineSearch(PercentLineSearch& search) {
  PercentLineTake take{search};
  finishLines(*search.splitter, take);
}

void searchDescription(DescriptionSearch& search, std::string_view piece) {
  DescriptionTake take{search};
  splitLines(*search.splitter, piece, take);
}

void finishDescriptionSearch(DescriptionSearch& search) {
  DescriptionTake take{search};
  finishLines(*search.splitter, take);
}

void importHostBytes(HostTextImport& importer, std::string_view piece) {
  ImportReading& reading = *importer.reading;
  reading.owner = &importer;
  ImportTake take{reading};
  splitLines(reading.splitter, piece, take);
}

void finishHostImport(HostTextImport& importer) {
  ImportReading& reading = *importer.reading;
  reading.owner = &importer;
  ImportTake take{reading};
  finishLines(reading.splitter, take);
  endCookie(reading);
}

}  // namespace tin
