// The reader walks the control bytes of its buffer with the scanning kernel:
// a line is the bytes up to the next CR, LF or Ctrl-Z (any other control byte,
// a tab say, is passed over), used where it stands. A line that the buffer's
// end cuts is moved to the buffer's start and the buffer filled behind it, so
// that every line of up to LineCapacity characters stands whole; a longer one
// keeps its first LineCapacity characters in reader.line, and the rest is
// skipped.
#include <algorithm>
#include <cstring>

#include "formats/cookie_text.h"

namespace tin {
namespace {

bool isLineBreak(std::uint8_t byte) {
  return byte == CarriageReturn || byte == LineFeed || byte == EndOfText;
}

const std::uint8_t* bufferEnd(const CookieTextReader& reader) {
  return reader.buffer.get() + reader.filled;
}

void startScan(CookieTextReader& reader) {
  reader.stops = StopFinder<EndOfText>(reader.buffer.get(), bufferEnd(reader));
}

// The first line break at or behind `from`, or the buffer's end.
[[gnu::always_inline]] inline const std::uint8_t* lineBreakFrom(CookieTextReader& reader,
                                                                const std::uint8_t* from) {
  const std::uint8_t* end = bufferEnd(reader);
  const std::uint8_t* stop = reader.stops.firstFrom(from);
  while (stop != end && !isLineBreak(*stop)) stop = reader.stops.firstFrom(stop + 1);
  return stop;
}

// Moves the bytes not yet taken to the buffer's start and reads more of the
// file behind them. False when nothing more came: the end of the file
// (reader.hostEnded), or a read that failed (reader.failed).
bool refill(CookieTextReader& reader) {
  const std::size_t kept = reader.filled - reader.next;
  std::memmove(reader.buffer.get(), reader.buffer.get() + reader.next, kept);
  reader.next = 0;
  reader.filled = kept;
  bool more = false;
  if (!reader.hostEnded && !reader.failed) {
    std::size_t moved = 0;
    const DosResult result =
        readFile(reader.file, reader.buffer.get() + kept, TextBufferSize - kept, moved);
    if (result != DosResult::Ok) {
      reader.failed = true;
      reader.failure = result;
    } else if (moved > 0) {
      reader.filled = kept + moved;
      more = true;
    } else {
      // Nothing came: the end only if the file really ends here, else a read that
      // failed without saying so, which must not pass for the end of the collection.
      std::uint64_t position = 0;
      std::uint64_t size = 0;
      if (filePosition(reader.file, position) == DosResult::Ok &&
          fileSize(reader.file, size) == DosResult::Ok && position < size) {
        reader.failed = true;
        reader.failure = DosResult::GeneralFailure;
      } else {
        reader.hostEnded = true;
      }
    }
  }
  startScan(reader);
  return more;
}

// Whether the line break at `lineBreak` may yet go on in bytes the buffer does
// not hold: there is none in the buffer, or a CR at its end may be half of a CR LF.
[[gnu::always_inline]] inline bool mayGoOn(const CookieTextReader& reader,
                                           const std::uint8_t* lineBreak) {
  const std::uint8_t* end = bufferEnd(reader);
  if (lineBreak + 1 < end) return false;  // the usual case: a line end inside the buffer
  if (reader.hostEnded || reader.failed) return false;
  return lineBreak == end || *lineBreak == CarriageReturn;
}

// Takes the line end at `lineBreak`: CR LF, CR or LF. A Ctrl-Z ends the input
// in front of it: whatever stands behind it is never used.
[[gnu::always_inline]] inline void passLineBreak(CookieTextReader& reader,
                                                 const std::uint8_t* lineBreak) {
  const auto at = static_cast<std::size_t>(lineBreak - reader.buffer.get());
  if (*lineBreak == EndOfText) {
    reader.filled = at;
    reader.next = at;
    reader.hostEnded = true;
    return;
  }
  std::size_t after = at + 1;
  if (*lineBreak == CarriageReturn && after < reader.filled && reader.buffer[after] == LineFeed) {
    ++after;
  }
  reader.next = after;
}

// The line from reader.next on is longer than a line can hold: its first
// LineCapacity characters, the rest skipped up to its line end.
[[gnu::noinline]] bool takeLongLine(CookieTextReader& reader, std::string_view& line) {
  std::memcpy(reader.line.chars.data(), reader.buffer.get() + reader.next, LineCapacity);
  reader.line.length = LineCapacity;
  line = reader.line.view();
  ++reader.linesRead;
  for (;;) {
    const std::uint8_t* lineBreak = lineBreakFrom(reader, reader.buffer.get() + reader.next);
    if (!mayGoOn(reader, lineBreak)) {
      if (lineBreak == bufferEnd(reader)) {
        reader.next = reader.filled;  // the file's last line, or a read failed
      } else {
        passLineBreak(reader, lineBreak);
      }
      return true;
    }
    // Nothing of the rest is kept but a CR that may begin a CR LF.
    reader.next = static_cast<std::size_t>(lineBreak - reader.buffer.get());
    refill(reader);
  }
}

// Takes the next line: true with `line` (at most LineCapacity characters,
// valid until the next call); false at the end of the input, or where a read
// failed (reader.failed).
[[gnu::always_inline]] inline bool nextLine(CookieTextReader& reader, std::string_view& line) {
  for (;;) {
    const std::uint8_t* begin = reader.buffer.get() + reader.next;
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

DosResult openReader(CookieTextReader& reader, std::string_view path) {
  const DosResult result = openFile(path, FileAccess::Read, reader.file);
  if (result != DosResult::Ok) return result;
  if (!reader.buffer)
    reader.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(TextBufferSize);
  reader.filled = 0;
  reader.next = 0;
  reader.hostEnded = false;
  reader.failed = false;
  reader.failure = DosResult::Ok;
  reader.linesRead = 0;
  reader.description = {};
  startScan(reader);
  return DosResult::Ok;
}

ReadOutcome readCookie(CookieTextReader& reader, CookieText& cookie) {
  cookie.length = 0;
  std::string_view line;
  // Empty lines and description lines, up to the cookie's first line.
  for (;;) {
    if (!nextLine(reader, line)) {
      return reader.failed ? ReadOutcome::ReadFailed : ReadOutcome::EndOfInput;
    }
    if (line.empty()) continue;
    if (line[0] != '%') break;
    assignText(reader.description, line.substr(1));
  }
  cookie.firstLine = reader.linesRead;
  do {
    appendLine(cookie, line);
  } while (nextLine(reader, line) && !line.empty());
  // A cookie cut off by a failed read is not a cookie.
  return reader.failed ? ReadOutcome::ReadFailed : ReadOutcome::Cookie;
}

DosResult closeReader(CookieTextReader& reader) { return closeFile(reader.file); }

}  // namespace tin
