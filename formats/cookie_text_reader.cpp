#include <algorithm>
#include <cstring>

#include "formats/cookie_text.h"

namespace tin {
namespace {

// Makes sure a byte is buffered. False at the end of the file or when the read
// failed (reader.failed tells which).
bool fillBuffer(CookieTextReader& reader) {
  if (reader.next < reader.filled) return true;
  if (reader.hostEnded || reader.failed) return false;
  std::size_t moved = 0;
  const DosResult result = readFile(reader.file, reader.buffer.get(), TextBufferSize, moved);
  reader.next = 0;
  reader.filled = moved;
  if (result == DosResult::Ok && moved > 0) {
    // The input ends in front of a Ctrl-Z: whatever stands behind it is never used.
    if (const void* endOfText = std::memchr(reader.buffer.get(), EndOfText, moved)) {
      reader.filled = static_cast<std::size_t>(static_cast<const std::uint8_t*>(endOfText) -
                                               reader.buffer.get());
      reader.hostEnded = true;
    }
    return reader.filled > 0;
  }
  if (result != DosResult::Ok) {
    reader.failed = true;
    reader.failure = result;
  } else if (moved == 0) {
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

// The next byte, or -1 at the end of the input.
int peekByte(CookieTextReader& reader) {
  if (!fillBuffer(reader)) return -1;
  return reader.buffer[reader.next];
}

// The buffer never holds a Ctrl-Z (fillBuffer ends the input in front of it).
bool atEndOfInput(CookieTextReader& reader) { return !fillBuffer(reader); }

// The first CR or LF among `count` bytes, or null: each of CR LF, CR and LF
// ends a line, as the host's own text files end them.
const std::uint8_t* findLineEnd(const std::uint8_t* begin, std::size_t count) {
  const auto* carriageReturn =
      static_cast<const std::uint8_t*>(std::memchr(begin, CarriageReturn, count));
  const std::size_t before =
      carriageReturn ? static_cast<std::size_t>(carriageReturn - begin) : count;
  const auto* lineFeed = static_cast<const std::uint8_t*>(std::memchr(begin, LineFeed, before));
  return lineFeed ? lineFeed : carriageReturn;
}

// Advances past the bytes before the next line end, at most `limit` of them,
// handing each run of them to `take`.
template <typename Take>
void scanToLineEnd(CookieTextReader& reader, std::size_t limit, Take take) {
  while (limit > 0 && fillBuffer(reader)) {
    const std::uint8_t* begin = reader.buffer.get() + reader.next;
    const std::uint8_t* end = begin + std::min(limit, reader.filled - reader.next);
    const std::uint8_t* lineEnd = findLineEnd(begin, static_cast<std::size_t>(end - begin));
    const std::uint8_t* stop = lineEnd ? lineEnd : end;
    const auto count = static_cast<std::size_t>(stop - begin);
    take(begin, count);
    reader.next += count;
    limit -= count;
    if (stop < end) return;
  }
}

void readLine(CookieTextReader& reader, Line& line) {
  // Most lines stand whole in the buffer, with the byte behind their line end.
  const std::size_t available = reader.filled - reader.next;
  const std::uint8_t* begin = reader.buffer.get() + reader.next;
  if (const std::uint8_t* lineEnd = findLineEnd(begin, std::min(available, LineCapacity + 1))) {
    const auto length = static_cast<std::size_t>(lineEnd - begin);
    if (length + 1 < available) {
      std::memcpy(line.chars.data(), begin, length);
      line.length = static_cast<std::uint8_t>(length);
      const bool crLf = begin[length] == CarriageReturn && begin[length + 1] == LineFeed;
      reader.next += length + (crLf ? 2 : 1);
      ++reader.linesRead;
      return;
    }
  }
  line.length = 0;
  if (atEndOfInput(reader)) return;
  scanToLineEnd(reader, LineCapacity, [&](const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(line.chars.data() + line.length, bytes, count);
    line.length = static_cast<std::uint8_t>(line.length + count);
  });
  // The rest of a longer line is skipped.
  scanToLineEnd(reader, SIZE_MAX, [](const std::uint8_t*, std::size_t) {});
  if (peekByte(reader) == CarriageReturn) {
    ++reader.next;
    if (peekByte(reader) == LineFeed) ++reader.next;
  } else if (peekByte(reader) == LineFeed) {
    ++reader.next;
  }
  ++reader.linesRead;
}

void appendToCookie(CookieText& cookie, const void* bytes, std::size_t count) {
  if (cookie.length < cookie.bytes.size()) {
    const std::size_t kept =
        std::min<std::size_t>(count, cookie.bytes.size() - static_cast<std::size_t>(cookie.length));
    std::memcpy(cookie.bytes.data() + cookie.length, bytes, kept);
  }
  cookie.length += count;
}

}  // namespace

DosResult openReader(CookieTextReader& reader, std::string_view path) {
  const DosResult result = openFile(path, FileAccess::Read, reader.file);
  if (result != DosResult::Ok) return result;
  if (!reader.buffer) reader.buffer = std::make_unique<std::uint8_t[]>(TextBufferSize);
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
  Line& line = reader.line;
  for (;;) {
    if (atEndOfInput(reader))
      return reader.failed ? ReadOutcome::ReadFailed : ReadOutcome::EndOfInput;
    readLine(reader, line);
    if (line.length == 0) continue;
    if (line.chars[0] != '%') break;
    assignText(reader.description, line.view().substr(1));
  }
  cookie.length = 0;
  cookie.firstLine = reader.linesRead;
  while (line.length > 0) {
    appendToCookie(cookie, line.chars.data(), line.length);
    if (line.length < LineCapacity) appendToCookie(cookie, &LineSeparator, 1);
    readLine(reader, line);
  }
  // A cookie cut off by a failed read is not a cookie.
  return reader.failed ? ReadOutcome::ReadFailed : ReadOutcome::Cookie;
}

DosResult closeReader(CookieTextReader& reader) { return closeFile(reader.file); }

}  // namespace tin
