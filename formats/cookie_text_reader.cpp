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
  return moved > 0;
}

// The next byte, or -1 at the end of the file.
int peekByte(CookieTextReader& reader) {
  if (!fillBuffer(reader)) return -1;
  return reader.buffer[reader.next];
}

bool atEndOfInput(CookieTextReader& reader) {
  const int next = peekByte(reader);
  return next < 0 || next == EndOfText;
}

// Advances past the bytes that are not CR or Ctrl-Z, at most `limit` of them,
// handing each run of them to `take`.
template <typename Take>
void scanToLineEnd(CookieTextReader& reader, std::size_t limit, Take take) {
  while (limit > 0 && fillBuffer(reader)) {
    const std::uint8_t* begin = reader.buffer.get() + reader.next;
    const std::uint8_t* end = begin + std::min(limit, reader.filled - reader.next);
    const std::uint8_t* stop = begin;
    while (stop < end && *stop != CarriageReturn && *stop != EndOfText) ++stop;
    const auto count = static_cast<std::size_t>(stop - begin);
    take(begin, count);
    reader.next += count;
    limit -= count;
    if (stop < end) return;
  }
}

void readLine(CookieTextReader& reader, Line& line) {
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

DosResult open(CookieTextReader& reader, std::string_view path) {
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
  Line line;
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

DosResult close(CookieTextReader& reader) { return closeFile(reader.file); }

}  // namespace tin
