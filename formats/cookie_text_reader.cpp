// The reader walks the control bytes of its buffer with the scanning kernel:
// a line is the bytes up to the next CR, LF or Ctrl-Z (any other control byte,
// a tab say, is passed over), used where it stands. A line that the buffer's
// end cuts is moved to the buffer's start and the buffer filled behind it, so
// that every line of up to LineCapacity characters stands whole; a longer one
// keeps its first LineCapacity characters in reader.line, and the rest is
// skipped.
#include <algorithm>
#include <cstring>
#include <utility>

#include "formats/byte_scan.h"
#include "formats/cookie_text.h"

namespace tin {

struct TextBuffer {
  TextSource source;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t filled = 0;  // bytes in the buffer
  std::size_t next = 0;    // the next byte to take
  // The control bytes of the buffer (CR, LF and Ctrl-Z among them), walked
  // front to back.
  StopFinder<EndOfText> stops;
  bool sourceEnded = false;  // the source has no bytes beyond the buffer
  bool failed = false;       // a read of the source failed
  DosResult failure = DosResult::Ok;
  std::uint64_t linesRead = 0;
  Line line;  // a long line's first characters, kept here rather than set up for each cookie
};

CookieTextReader::CookieTextReader() = default;
CookieTextReader::~CookieTextReader() = default;

namespace {

bool isLineBreak(std::uint8_t byte) {
  return byte == CarriageReturn || byte == LineFeed || byte == EndOfText;
}

const std::uint8_t* bufferEnd(const TextBuffer& reader) {
  return reader.bytes.get() + reader.filled;
}

void startScan(TextBuffer& reader) {
  reader.stops = StopFinder<EndOfText>(reader.bytes.get(), bufferEnd(reader));
}

// The first line break at or behind `from`, or the buffer's end.
[[gnu::always_inline]] inline const std::uint8_t* lineBreakFrom(TextBuffer& reader,
                                                                const std::uint8_t* from) {
  const std::uint8_t* end = bufferEnd(reader);
  const std::uint8_t* stop = reader.stops.firstFrom(from);
  while (stop != end && !isLineBreak(*stop)) stop = reader.stops.firstFrom(stop + 1);
  return stop;
}

// Moves the bytes not yet taken to the buffer's start and reads more of the
// source behind them. False when nothing more came: the end of the source
// (reader.sourceEnded), or a read that failed (reader.failed).
bool refill(TextBuffer& reader) {
  const std::size_t kept = reader.filled - reader.next;
  std::memmove(reader.bytes.get(), reader.bytes.get() + reader.next, kept);
  reader.next = 0;
  reader.filled = kept;
  bool more = false;
  if (!reader.sourceEnded && !reader.failed) {
    std::size_t moved = 0;
    const DosResult result = reader.source(reader.bytes.get() + kept, TextBufferSize - kept, moved);
    if (result != DosResult::Ok) {
      reader.failed = true;
      reader.failure = result;
    } else if (moved > 0) {
      reader.filled = kept + moved;
      more = true;
    } else {
      reader.sourceEnded = true;
    }
  }
  startScan(reader);
  return more;
}

// The next bytes of a file. A read that moves nothing is the end only where
// the file really ends; elsewhere it failed without saying so, which must not
// pass for the end of the collection.
DosResult readFromTextFile(File& file, std::uint8_t* to, std::size_t count, std::size_t& moved) {
  const DosResult result = readFile(file, to, count, moved);
  if (result != DosResult::Ok || moved > 0) return result;
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  if (filePosition(file, position) == DosResult::Ok && fileSize(file, size) == DosResult::Ok &&
      position < size) {
    return DosResult::GeneralFailure;
  }
  return DosResult::Ok;
}

// Whether the line break at `lineBreak` may yet go on in bytes the buffer does
// not hold: there is none in the buffer, or a CR at its end may be half of a CR LF.
[[gnu::always_inline]] inline bool mayGoOn(const TextBuffer& reader,
                                           const std::uint8_t* lineBreak) {
  const std::uint8_t* end = bufferEnd(reader);
  if (lineBreak + 1 < end) return false;  // the usual case: a line end inside the buffer
  if (reader.sourceEnded || reader.failed) return false;
  return lineBreak == end || *lineBreak == CarriageReturn;
}

// Takes the line end at `lineBreak`: CR LF, CR or LF. A Ctrl-Z ends the input
// in front of it: whatever stands behind it is never used.
[[gnu::always_inline]] inline void passLineBreak(TextBuffer& reader,
                                                 const std::uint8_t* lineBreak) {
  const auto at = static_cast<std::size_t>(lineBreak - reader.bytes.get());
  if (*lineBreak == EndOfText) {
    reader.filled = at;
    reader.next = at;
    reader.sourceEnded = true;
    return;
  }
  std::size_t after = at + 1;
  if (*lineBreak == CarriageReturn && after < reader.filled && reader.bytes[after] == LineFeed) {
    ++after;
  }
  reader.next = after;
}

// The line from reader.next on is longer than a line can hold: its first
// LineCapacity characters, the rest skipped up to its line end.
[[gnu::noinline]] bool takeLongLine(TextBuffer& reader, std::string_view& line) {
  std::memcpy(reader.line.chars.data(), reader.bytes.get() + reader.next, LineCapacity);
  reader.line.length = LineCapacity;
  line = reader.line.view();
  ++reader.linesRead;
  for (;;) {
    const std::uint8_t* lineBreak = lineBreakFrom(reader, reader.bytes.get() + reader.next);
    if (!mayGoOn(reader, lineBreak)) {
      if (lineBreak == bufferEnd(reader)) {
        reader.next = reader.filled;  // the file's last line, or a read failed
      } else {
        passLineBreak(reader, lineBreak);
      }
      return true;
    }
    // Nothing of the rest is kept but a CR that may begin a CR LF.
    reader.next = static_cast<std::size_t>(lineBreak - reader.bytes.get());
    refill(reader);
  }
}

// Takes the next line: true with `line` (at most LineCapacity characters,
// valid until the next call); false at the end of the input, or where a read
// failed (reader.failed).
[[gnu::always_inline]] inline bool nextLine(TextBuffer& reader, std::string_view& line) {
  for (;;) {
    const std::uint8_t* begin = reader.bytes.get() + reader.next;
    const std::uint8_t* lineBreak = lineBreakFrom(reader, begin);
    const auto length = static_cast<std::size_t>(lineBreak - begin);
    if (length > LineCapacity) return takeLongLine(reader, line);
    if (mayGoOn(reader, lineBreak)) {
      if (!refill(reader) && reader.failed) return false;
      continue;
    }
    line = {reinterpret_cast<const char*>(begin), length};
    if (lineBreak == bufferEnd(reader)) {
      // The file's last line, without a line end (or what a failed read left).
      reader.next = reader.filled;
      if (length == 0) return false;
    } else {
      const bool endOfText = *lineBreak == EndOfText;
      passLineBreak(reader, lineBreak);
      // A Ctrl-Z that no character stands in front of ends the input, not a line.
      if (length == 0 && endOfText) return false;
    }
    ++reader.linesRead;
    return true;
  }
}

void appendToCookie(CookieText& cookie, const void* bytes, std::size_t count) {
  if (cookie.length < cookie.bytes.size()) {
    const std::size_t kept =
        std::min<std::size_t>(count, cookie.bytes.size() - static_cast<std::size_t>(cookie.length));
    std::memcpy(cookie.bytes.data() + cookie.length, bytes, kept);
  }
  cookie.length += count;
}

// The line and, for a line shorter than LineCapacity, its separator; of a
// cookie longer than its bytes hold, what fits.
[[gnu::always_inline]] inline void appendLine(CookieText& cookie, std::string_view line) {
  const std::size_t separators = line.size() < LineCapacity ? 1 : 0;
  if (cookie.length + line.size() + separators > cookie.bytes.size()) {
    appendToCookie(cookie, line.data(), line.size());
    appendToCookie(cookie, &LineSeparator, separators);
    return;
  }
  std::uint8_t* at = cookie.bytes.data() + cookie.length;
  std::memcpy(at, line.data(), line.size());
  at[line.size()] = LineSeparator;  // a full line takes none: the next line overwrites it
  cookie.length += line.size() + separators;
}

}  // namespace

void startReader(CookieTextReader& reader, TextSource source) {
  if (!reader.buffer) reader.buffer = std::make_unique<TextBuffer>();
  TextBuffer& buffer = *reader.buffer;
  if (!buffer.bytes) buffer.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(TextBufferSize);
  buffer.source = std::move(source);
  buffer.filled = 0;
  buffer.next = 0;
  buffer.sourceEnded = false;
  buffer.failed = false;
  buffer.failure = DosResult::Ok;
  buffer.linesRead = 0;
  startScan(buffer);
  reader.description = {};
  reader.failure = DosResult::Ok;
}

TextSource textFileSource(File& file) {
  return [&file](std::uint8_t* to, std::size_t count, std::size_t& moved) {
    return readFromTextFile(file, to, count, moved);
  };
}

DosResult openReader(CookieTextReader& reader, std::string_view path) {
  const DosResult result = openFile(path, FileAccess::Read, reader.file);
  if (result != DosResult::Ok) return result;
  // The reader lives as long as the file it opened.
  startReader(reader, textFileSource(reader.file));
  return DosResult::Ok;
}

ReadOutcome readCookie(CookieTextReader& reader, CookieText& cookie) {
  TextBuffer& buffer = *reader.buffer;
  cookie.length = 0;
  std::string_view line;
  // Empty lines and description lines, up to the cookie's first line.
  for (;;) {
    if (!nextLine(buffer, line)) {
      reader.failure = buffer.failure;
      return buffer.failed ? ReadOutcome::ReadFailed : ReadOutcome::EndOfInput;
    }
    if (line.empty()) continue;
    if (line[0] != '%') break;
    assignText(reader.description, line.substr(1));
  }
  cookie.firstLine = buffer.linesRead;
  do {
    appendLine(cookie, line);
  } while (nextLine(buffer, line) && !line.empty());
  // A cookie cut off by a failed read is not a cookie.
  reader.failure = buffer.failure;
  return buffer.failed ? ReadOutcome::ReadFailed : ReadOutcome::Cookie;
}

DosResult closeReader(CookieTextReader& reader) { return closeFile(reader.file); }

}  // namespace tin
