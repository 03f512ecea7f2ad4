// Every byte of the file is looked at once: one scan finds the next CR, LF or
// Ctrl-Z, and a line that stands whole in the buffer is used where it stands,
// its bytes copied once, into the cookie. Only a line that the buffer's edge
// cuts, or one longer than a line can hold, is put together in reader.line.
#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/cookie_text.h"

namespace tin {
namespace {

bool isLineBreak(std::uint8_t byte) {
  return byte == CarriageReturn || byte == LineFeed || byte == EndOfText;
}

// Sixteen bytes compared at once: the compiler's vector extension (GCC and
// Clang) becomes SSE2 on x86-64 and the like elsewhere, with no host code here.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// The first CR, LF or Ctrl-Z in [from, end), or `end`.
[[gnu::always_inline]] inline const std::uint8_t* findLineBreak(const std::uint8_t* from,
                                                                const std::uint8_t* end) {
  while (end - from >= 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    // Each byte that is a line break becomes 0xFF, every other 0.
    const auto breaks = (bytes == CarriageReturn) | (bytes == LineFeed) | (bytes == EndOfText);
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, &breaks, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&breaks) + 8, 8);
    if ((low | high) != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return low != 0 ? from + std::countr_zero(low) / 8 : from + 8 + std::countr_zero(high) / 8;
      }
      break;  // found byte by byte below
    }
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
  const std::uint8_t* begin = reader.buffer.get() + reader.next;
  const std::uint8_t* bufferEnd = reader.buffer.get() + reader.filled;
  // A line of up to 255 characters ends within the next 256 bytes.
  const std::uint8_t* scanEnd =
      begin + std::min<std::size_t>(LineCapacity + 1, static_cast<std::size_t>(bufferEnd - begin));
  const std::uint8_t* stop = findLineBreak(begin, scanEnd);
  if (stop < scanEnd) {
    const auto length = static_cast<std::size_t>(stop - begin);
    const std::uint8_t breakByte = *stop;
    // A CR at the buffer's edge may be half of a CR LF: that line goes the slow way.
    if (breakByte != CarriageReturn || stop + 1 < bufferEnd) {
      reader.next += length;
      if (breakByte == EndOfText) {
        endInputAt(reader, stop);
      } else {
        reader.next += breakByte == CarriageReturn && stop[1] == LineFeed ? 2 : 1;
      }
      // A Ctrl-Z that no character stands in front of ends the input, not a line.
      if (length > 0 || breakByte != EndOfText) ++reader.linesRead;
      return {reinterpret_cast<const char*>(begin), length};
    }
  }
  return nextLineSlowly(reader);
}

void appendToCookie(CookieText& cookie, const void* bytes, std::size_t count) {
  if (cookie.length < cookie.bytes.size()) {
    const std::size_t kept =
        std::min<std::size_t>(count, cookie.bytes.size() - static_cast<std::size_t>(cookie.length));
    std::memcpy(cookie.bytes.data() + cookie.length, bytes, kept);
  }
  cookie.length += count;
}

// The line and, for a line shorter than LineCapacity, its separator.
void appendLine(CookieText& cookie, std::string_view line) {
  const std::size_t separators = line.size() < LineCapacity ? 1 : 0;
  if (cookie.length + line.size() + separators <= cookie.bytes.size()) {
    std::uint8_t* at = cookie.bytes.data() + cookie.length;
    std::memcpy(at, line.data(), line.size());
    if (separators > 0) at[line.size()] = LineSeparator;
    cookie.length += line.size() + separators;
    return;
  }
  appendToCookie(cookie, line.data(), line.size());
  if (separators > 0) appendToCookie(cookie, &LineSeparator, 1);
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
  return DosResult::Ok;
}

ReadOutcome readCookie(CookieTextReader& reader, CookieText& cookie) {
  std::string_view line;
  for (;;) {
    if (!fillBuffer(reader))
      return reader.failed ? ReadOutcome::ReadFailed : ReadOutcome::EndOfInput;
    line = nextLine(reader);
    if (line.empty()) continue;
    if (line[0] != '%') break;
    assignText(reader.description, line.substr(1));
  }
  cookie.length = 0;
  cookie.firstLine = reader.linesRead;
  while (!line.empty()) {
    appendLine(cookie, line);
    line = nextLine(reader);
  }
  // A cookie cut off by a failed read is not a cookie.
  return reader.failed ? ReadOutcome::ReadFailed : ReadOutcome::Cookie;
}

DosResult closeReader(CookieTextReader& reader) { return closeFile(reader.file); }

}  // namespace tin
