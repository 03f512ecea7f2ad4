/*
 * Reads a fortune file cookie by cookie, decodes the header of strfile's index, and searches text
 * for a delimiter line. openFortuneReader must come before readFortuneCookie, which pulls lines
 * through appendLine out of the reader's buffer until a delimiter line or the end of the file. A
 * failed read stays in reader.failure, which is how it is told from the end. The search through a
 * DelimiterScan needs no reader and keeps its place between pieces.
 */
#include "formats/fortune_file.h"

#include <cstring>

namespace tin {
namespace {

constexpr std::size_t ReadSize = 64 * 1024;

// Appends the next line, with its LF, to `to`. False at the end of the file
// with nothing appended, or on a failed read.
bool appendLine(FortuneReader& reader, std::string& to) {
  bool took = false;
  for (;;) {
    if (reader.next == reader.filled) {
      if (reader.ended) return took;
      std::size_t moved = 0;
      reader.failure = readFile(reader.file, reader.buffer.get(), ReadSize, moved);
      // Part of the line may already have been appended by an earlier turn of the loop.
      if (reader.failure != DosResult::Ok) return false;
      reader.filled = moved;
      reader.next = 0;
      if (moved == 0) {
        reader.ended = true;
        return took;
      }
    }
    const char* start = reader.buffer.get() + reader.next;
    const std::size_t left = reader.filled - reader.next;
    const auto* end = static_cast<const char*>(std::memchr(start, '\n', left));
    const std::size_t taken = end == nullptr ? left : static_cast<std::size_t>(end - start) + 1;
    to.append(start, taken);
    reader.next += taken;
    took = true;
    // Without an LF the buffer ended inside the line; the next turn refills it and appends the
    // rest, so a line may be longer than ReadSize.
    if (end != nullptr) return true;
  }
}

}  // namespace

std::uint32_t decodeBigEndianU32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

bool looksLikeStrfileHeader(const std::uint8_t* bytes, std::size_t count) {
  if (count < StrfileHeaderSize) return false;
  const std::uint32_t version = decodeBigEndianU32(bytes);
  return version == 1 || version == 2;
}

bool isWholeStrfileIndex(const std::uint8_t* bytes, std::size_t count, std::uint64_t fileSize) {
  if (!looksLikeStrfileHeader(bytes, count)) return false;
  // Held in 64 bits, so that the sum does not wrap even for a count of 0xFFFFFFFF. With 10 cookies
  // the file must have 24 + 11 * 4 = 68 bytes.
  const std::uint64_t cookies = decodeBigEndianU32(bytes + 4);
  return fileSize == StrfileHeaderSize + (cookies + 1) * 4;
}

StrfileHeader decodeStrfileHeader(const EncodedStrfileHeader& bytes) {
  StrfileHeader header;
  header.version = decodeBigEndianU32(bytes.data());
  header.count = decodeBigEndianU32(bytes.data() + 4);
  header.longest = decodeBigEndianU32(bytes.data() + 8);
  header.shortest = decodeBigEndianU32(bytes.data() + 12);
  header.flags = decodeBigEndianU32(bytes.data() + 16);
  header.delimiter = static_cast<char>(bytes[20]);
  return header;
}

bool isDelimiterLine(std::string_view line, char delimiter) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line.size() == 1 && line[0] == delimiter;
}

std::string_view cookieOfSpan(std::string_view span, char delimiter) {
  for (;;) {
    if (span.empty()) return span;
    // The last line, without its LF.
    std::string_view body = span;
    if (body.back() == '\n') body.remove_suffix(1);
    const std::size_t lineStart =
        body.rfind('\n') == std::string_view::npos ? 0 : body.rfind('\n') + 1;
    if (!isDelimiterLine(body.substr(lineStart), delimiter)) return span;
    // Drops that line and looks again: "a\n%\n" becomes "a\n", and a span of only "%\n" becomes
    // empty.
    span = span.substr(0, lineStart);
  }
}

void rotateLetters(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
}

DosResult openFortuneReader(FortuneReader& reader, std::string_view path, char delimiter) {
  reader.filled = 0;
  reader.next = 0;
  reader.ended = false;
  reader.failure = DosResult::Ok;
  reader.delimiter = delimiter;
  // The buffer is kept when the reader is opened again. It needs no zeroing, as only bytes that a
  // read has filled are looked at.
  if (!reader.buffer) reader.buffer = std::make_unique_for_overwrite<char[]>(ReadSize);
  return openFile(path, FileAccess::Read, reader.file);
}

FortuneOutcome readFortuneCookie(FortuneReader& reader, std::string& cookie) {
  cookie.clear();
  for (;;) {
    const std::size_t lineStart = cookie.size();
    if (!appendLine(reader, cookie)) {
      if (reader.failure != DosResult::Ok) return FortuneOutcome::ReadFailed;
      return cookie.empty() ? FortuneOutcome::EndOfInput : FortuneOutcome::Cookie;
    }
    std::string_view line = std::string_view(cookie).substr(lineStart);
    // back() is allowed here because appendLine returns true only after appending at least one
    // byte.
    if (line.back() == '\n') line.remove_suffix(1);
    if (!isDelimiterLine(line, reader.delimiter)) continue;
    // The delimiter line was appended like any other and is cut off again. If nothing is left, the
    // cookie was empty and the loop goes on to the next.
    cookie.resize(lineStart);
    if (!cookie.empty()) return FortuneOutcome::Cookie;
  }
}

void scanForDelimiterLine(DelimiterScan& scan, std::string_view bytes, char delimiter) {
  std::size_t at = 0;
  while (at < bytes.size() && !scan.found) {
    // The state outlives the call, so a line cut between pieces is still seen: "a\n%" leaves state
    // 2, and "\r\n" in the next piece then sets found.
    if (scan.state == 0) {
      // Inside a line only its end matters.
      const std::size_t end = bytes.find('\n', at);
      if (end == std::string_view::npos) return;
      scan.state = 1;
      at = end + 1;
      continue;
    }
    const char c = bytes[at++];
    if (c == '\n') {
      scan.found = scan.state >= 2;
      scan.state = 1;
    } else if (c == delimiter && scan.state == 1) {
      scan.state = 2;
    } else if (c == '\r' && scan.state == 2) {
      scan.state = 3;
    } else {
      scan.state = 0;
    }
  }
}

void finishDelimiterScan(DelimiterScan& scan) { scan.found = scan.found || scan.state >= 2; }

}  // namespace tin
