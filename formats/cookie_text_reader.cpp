// Every byte of the file is looked at once: 64 bytes at a time are compared
// into a mask of one bit a byte that marks whatever may end a line (CR, LF,
// Ctrl-Z, and the rare other control byte, sorted out where found). A line
// that stands whole in the buffer is used where it stands, its bytes copied
// once, into the cookie; while a cookie's lines do, the reader's state stays
// in locals. Only a line near the buffer's edge, or one longer than a line can
// hold, is put together in reader.line, byte range by byte range.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "formats/byte_scan.h"
#include "formats/cookie_text.h"

namespace tin {
namespace {

bool isLineBreak(std::uint8_t byte) {
  return byte == CarriageReturn || byte == LineFeed || byte == EndOfText;
}

// The read buffer has this many readable bytes behind its end, so that a line
// near it can be copied sixteen bytes at a time.
constexpr std::size_t BufferSlack = 64;
// A mask start that is never within 64 bytes of `next`: no mask is known.
constexpr std::size_t NoMask = SIZE_MAX / 2;

// Which bytes are line breaks, one bit each.
[[gnu::always_inline]] inline std::uint32_t lineBreaksIn16(const std::uint8_t* at) {
  return stopsIn16<NoLowBytes, CarriageReturn, LineFeed, EndOfText>(at);
}

// Which bytes may be line breaks: those no greater than Ctrl-Z, one compare
// where the exact test takes three. The others among them (a tab, say) are
// rare in text and sorted out where a line's end is looked for.
[[gnu::always_inline]] inline std::uint32_t breakCandidatesIn16(const std::uint8_t* at) {
  return stopsIn16<EndOfText>(at);
}

[[gnu::always_inline]] inline std::uint64_t breakCandidatesIn64(const std::uint8_t* at) {
  return std::uint64_t{breakCandidatesIn16(at)} |
         std::uint64_t{breakCandidatesIn16(at + 16)} << 16 |
         std::uint64_t{breakCandidatesIn16(at + 32)} << 32 |
         std::uint64_t{breakCandidatesIn16(at + 48)} << 48;
}

// The first CR, LF or Ctrl-Z in [from, end), or `end`.
[[gnu::always_inline]] inline const std::uint8_t* findLineBreak(const std::uint8_t* from,
                                                                const std::uint8_t* end) {
  while (end - from >= 16) {
    const std::uint32_t breaks = lineBreaksIn16(from);
    if (breaks != 0) return from + std::countr_zero(breaks);
    from += 16;
  }
  for (; from < end; ++from) {
    if (isLineBreak(*from)) return from;
  }
  return end;
}

// Makes sure a byte is buffered. False at the end of the input or when the
// read failed (reader.failed tells which).
bool fillBuffer(CookieTextReader& reader) {
  if (reader.next < reader.filled) return true;
  if (reader.hostEnded || reader.failed) return false;
  std::size_t moved = 0;
  const DosResult result = readFile(reader.file, reader.buffer.get(), TextBufferSize, moved);
  reader.next = 0;
  reader.filled = moved;
  reader.maskStart = NoMask;
  if (result == DosResult::Ok && moved > 0) return true;
  if (result != DosResult::Ok) {
    reader.filled = 0;
    reader.failed = true;
    reader.failure = result;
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
  return false;
}

// The input ends in front of the Ctrl-Z at `at`: whatever stands behind it is never used.
void endInputAt(CookieTextReader& reader, const std::uint8_t* at) {
  reader.filled = static_cast<std::size_t>(at - reader.buffer.get());
  reader.hostEnded = true;
  reader.maskStart = NoMask;
}

// Consumes the line end at reader.next, if any: CR LF, CR or LF. A Ctrl-Z
// there has already ended the input. Whether there was one.
bool consumeLineEnd(CookieTextReader& reader) {
  if (!fillBuffer(reader)) return false;
  const std::uint8_t first = reader.buffer[reader.next];
  if (first == LineFeed) {
    ++reader.next;
  } else if (first == CarriageReturn) {
    ++reader.next;
    if (fillBuffer(reader) && reader.buffer[reader.next] == LineFeed) ++reader.next;
  } else {
    return false;
  }
  return true;
}

// Advances to the next line break, taking the bytes up to it into
// reader.line as far as it has room. Ends the input at a Ctrl-Z.
void takeLineSlowly(CookieTextReader& reader) {
  Line& line = reader.line;
  line.length = 0;
  while (fillBuffer(reader)) {
    const std::uint8_t* begin = reader.buffer.get() + reader.next;
    const std::uint8_t* end = reader.buffer.get() + reader.filled;
    const std::uint8_t* stop = findLineBreak(begin, end);
    const std::size_t room = LineCapacity - line.length;
    const auto count = static_cast<std::size_t>(stop - begin);
    std::memcpy(line.chars.data() + line.length, begin, std::min(count, room));
    line.length = static_cast<std::uint8_t>(line.length + std::min(count, room));
    reader.next += count;
    if (stop == end) continue;
    if (*stop == EndOfText) endInputAt(reader, stop);
    return;
  }
}

// A line that the buffer's edge cuts, or one longer than a line can hold.
[[gnu::noinline]] std::string_view nextLineSlowly(CookieTextReader& reader) {
  if (!fillBuffer(reader)) return {};
  takeLineSlowly(reader);
  if (consumeLineEnd(reader) || reader.line.length > 0) ++reader.linesRead;
  return reader.line.view();
}

// The next line: at most LineCapacity characters, valid until the next call.
// At the end of the input it is empty and nothing moves.
[[gnu::always_inline]] inline std::string_view nextLine(CookieTextReader& reader) {
  const std::uint8_t* buffer = reader.buffer.get();
  const std::size_t next = reader.next;
  const std::size_t offset = next - reader.maskStart;
  if (offset >= 64) {
    if (reader.filled - next < 64) return nextLineSlowly(reader);
    reader.maskStart = next;
    reader.breakMask = breakCandidatesIn64(buffer + next);
  }
  std::uint64_t breaks = reader.breakMask & (~std::uint64_t{0} << (next - reader.maskStart));
  std::size_t stop;
  for (;;) {
    while (breaks == 0) {
      const std::size_t following = reader.maskStart + 64;
      // A line longer than a line can hold, or one that may reach the buffer's edge.
      if (following - next > LineCapacity || reader.filled - following < 64) {
        return nextLineSlowly(reader);
      }
      reader.maskStart = following;
      reader.breakMask = breakCandidatesIn64(buffer + following);
      breaks = reader.breakMask;
    }
    stop = reader.maskStart + static_cast<std::size_t>(std::countr_zero(breaks));
    if (isLineBreak(buffer[stop])) break;
    breaks &= breaks - 1;
  }
  const std::size_t length = stop - next;
  if (length > LineCapacity) return nextLineSlowly(reader);
  const std::string_view line{reinterpret_cast<const char*>(buffer + next), length};
  const std::uint8_t breakByte = buffer[stop];
  if (breakByte == EndOfText) {
    reader.next = stop;
    endInputAt(reader, buffer + stop);
    // A Ctrl-Z that no character stands in front of ends the input, not a line.
    if (length > 0) ++reader.linesRead;
    return line;
  }
  std::size_t after = stop + 1;
  if (breakByte == CarriageReturn) {
    // A CR at the buffer's edge may be half of a CR LF: that line goes the slow way.
    if (after == reader.filled) return nextLineSlowly(reader);
    if (buffer[after] == LineFeed) ++after;
  }
  reader.next = after;
  ++reader.linesRead;
  return line;
}

void appendToCookie(CookieText& cookie, const void* bytes, std::size_t count) {
  if (cookie.length < cookie.bytes.size()) {
    const std::size_t kept =
        std::min<std::size_t>(count, cookie.bytes.size() - static_cast<std::size_t>(cookie.length));
    std::memcpy(cookie.bytes.data() + cookie.length, bytes, kept);
  }
  cookie.length += count;
}

// The line and, for a line shorter than LineCapacity, its separator. A line
// from the read buffer, where bytes behind it can be read, goes over sixteen
// bytes at a time: the piece past its end is overwritten next.
[[gnu::always_inline]] inline void appendLine(CookieText& cookie, std::string_view line,
                                              bool fromBuffer) {
  const std::size_t separators = line.size() < LineCapacity ? 1 : 0;
  if (cookie.length + line.size() + 16 <= cookie.bytes.size()) {
    std::uint8_t* at = cookie.bytes.data() + cookie.length;
    if (fromBuffer) {
      for (std::size_t i = 0; i < line.size(); i += 16) std::memcpy(at + i, line.data() + i, 16);
    } else {
      std::memcpy(at, line.data(), line.size());
    }
    if (separators > 0) at[line.size()] = LineSeparator;
    cookie.length += line.size() + separators;
    return;
  }
  appendToCookie(cookie, line.data(), line.size());
  if (separators > 0) appendToCookie(cookie, &LineSeparator, 1);
}

// Takes the cookie's next lines for as long as each stands whole in the
// buffer, with a full mask's bytes behind it, and ends in a plain line end.
// Everything lives in locals meanwhile: a store into the cookie's bytes may
// alias the reader's fields, which would then be loaded again for every line.
// True when an empty line ended the cookie; false where the careful way must
// take the next line, with the reader and the cookie as far as taken.
[[gnu::always_inline]] inline bool takeLinesQuickly(CookieTextReader& reader, CookieText& cookie) {
  const std::uint8_t* const buffer = reader.buffer.get();
  const std::size_t filled = reader.filled;
  std::size_t next = reader.next;
  std::size_t maskStart = reader.maskStart;
  std::uint64_t mask = reader.breakMask;
  std::uint64_t linesRead = reader.linesRead;
  std::uint8_t* const out = cookie.bytes.data();
  constexpr std::size_t Capacity = sizeof cookie.bytes;
  std::uint64_t length = cookie.length;
  bool ended = false;
  for (;;) {
    const std::size_t offset = next - maskStart;
    if (offset >= 64) {
      if (filled - next < 64) break;
      maskStart = next;
      mask = breakCandidatesIn64(buffer + next);
    }
    std::uint64_t breaks = mask & (~std::uint64_t{0} << (next - maskStart));
    bool careful = false;
    std::size_t stop;
    for (;;) {
      while (breaks == 0) {
        const std::size_t following = maskStart + 64;
        if (following - next > LineCapacity || filled - following < 64) {
          careful = true;
          break;
        }
        maskStart = following;
        mask = breakCandidatesIn64(buffer + following);
        breaks = mask;
      }
      if (careful) break;
      stop = maskStart + static_cast<std::size_t>(std::countr_zero(breaks));
      if (isLineBreak(buffer[stop])) break;
      breaks &= breaks - 1;
    }
    if (careful) break;
    const std::size_t lineLength = stop - next;
    const std::uint8_t breakByte = buffer[stop];
    std::size_t after = stop + 1;
    if (breakByte == CarriageReturn) {
      if (after == filled) break;  // maybe half of a CR LF
      if (buffer[after] == LineFeed) ++after;
    } else if (breakByte == EndOfText) {
      break;
    }
    if (lineLength == 0) {
      next = after;
      ++linesRead;
      ended = true;
      break;
    }
    if (lineLength > LineCapacity || length + lineLength + 64 > Capacity) break;
    // Sixty-four bytes, then sixteen at a time: the piece past the line's end
    // is overwritten next, and most lines need no loop, whose count a processor
    // could not foresee.
    std::uint8_t* const at = out + length;
    std::memcpy(at, buffer + next, 64);
    for (std::size_t i = 64; i < lineLength; i += 16) std::memcpy(at + i, buffer + next + i, 16);
    at[lineLength] = LineSeparator;  // a full line takes none: the next line overwrites it
    length += lineLength + (lineLength < LineCapacity ? 1 : 0);
    next = after;
    ++linesRead;
  }
  reader.next = next;
  reader.maskStart = maskStart;
  reader.breakMask = mask;
  reader.linesRead = linesRead;
  cookie.length = length;
  return ended;
}

}  // namespace

DosResult openReader(CookieTextReader& reader, std::string_view path) {
  const DosResult result = openFile(path, FileAccess::Read, reader.file);
  if (result != DosResult::Ok) return result;
  // Zeroed once, slack included, so that a wide copy never reads a byte no read set.
  if (!reader.buffer)
    reader.buffer = std::make_unique<std::uint8_t[]>(TextBufferSize + BufferSlack);
  reader.filled = 0;
  reader.next = 0;
  reader.maskStart = NoMask;
  reader.hostEnded = false;
  reader.failed = false;
  reader.failure = DosResult::Ok;
  reader.linesRead = 0;
  reader.description = {};
  return DosResult::Ok;
}

ReadOutcome readCookie(CookieTextReader& reader, CookieText& cookie) {
  cookie.length = 0;
  const bool cookieLineNext = reader.next < reader.filled &&
                              !isLineBreak(reader.buffer[reader.next]) &&
                              reader.buffer[reader.next] != '%';
  if (cookieLineNext) {
    // The usual case, the line behind the last cookie's empty line: the quick
    // way may take the cookie from its first line on.
    cookie.firstLine = reader.linesRead + 1;
  } else {
    std::string_view line;
    for (;;) {
      if (!fillBuffer(reader))
        return reader.failed ? ReadOutcome::ReadFailed : ReadOutcome::EndOfInput;
      line = nextLine(reader);
      if (line.empty()) continue;
      if (line[0] != '%') break;
      assignText(reader.description, line.substr(1));
    }
    cookie.firstLine = reader.linesRead;
    appendLine(cookie, line, line.data() != reader.line.chars.data());
  }
  for (;;) {
    if (takeLinesQuickly(reader, cookie)) break;
    const std::string_view line = nextLine(reader);
    if (line.empty()) break;
    appendLine(cookie, line, line.data() != reader.line.chars.data());
  }
  // A cookie cut off by a failed read is not a cookie.
  return reader.failed ? ReadOutcome::ReadFailed : ReadOutcome::Cookie;
}

DosResult closeReader(CookieTextReader& reader) { return closeFile(reader.file); }

}  // namespace tin
