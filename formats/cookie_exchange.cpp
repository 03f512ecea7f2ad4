#include "formats/cookie_exchange.h"

#include <cstring>

#include "formats/byte_scan.h"

namespace tin {
namespace {

constexpr char Lf = '\n';

// Calls `take` with each line of the text, cut at each `LineEnd` (a trailing
// one makes no line of its own); an empty text is one empty line.
template <std::uint8_t LineEnd, typename Take>
void forEachLineEndedBy(std::string_view text, Take& take) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::uint8_t* const end = bytes + text.size();
  const auto line = [](const std::uint8_t* from, const std::uint8_t* to) {
    return std::string_view(reinterpret_cast<const char*>(from),
                            static_cast<std::size_t>(to - from));
  };
  const std::uint8_t* lineStart = bytes;
  ByteScan<NoLowBytes, LineEnd> lineEnds(bytes, end);
  for (const std::uint8_t* at = lineEnds.next(); at != end; at = lineEnds.next()) {
    take(line(lineStart, at));
    lineStart = at + 1;
  }
  if (lineStart != end || text.empty()) take(line(lineStart, end));
}

template <typename Take>
void forEachLine(std::string_view text, Take take, char lineEnd = LineSeparator) {
  if (lineEnd == Lf) {
    forEachLineEndedBy<static_cast<std::uint8_t>(Lf)>(text, take);
  } else {
    forEachLineEndedBy<static_cast<std::uint8_t>(LineSeparator)>(text, take);
  }
}

// The room a cookie text of any length a datafile holds takes as lines: each
// separator becomes CR LF, and a last line end and the empty line follow.
static_assert(2 * std::size_t{MaxCookieBodySize} + 4 <= TextBufferSize);

}  // namespace

void writeCookieText(CookieTextWriter& writer, std::string_view cookieText) {
  std::uint8_t* const room = outputRoom(writer.output, 2 * cookieText.size() + 4);
  if (room == nullptr) return;  // a write failed: nothing more is written
  std::uint8_t* to = room;
  // A text ending in a separator has its last line ended; any other gets an end.
  forEachLine(cookieText, [&](std::string_view line) {
    if (!line.empty()) std::memcpy(to, line.data(), line.size());
    to += line.size();
    *to++ = '\r';
    *to++ = '\n';
  });
  *to++ = '\r';
  *to++ = '\n';
  addToOutput(writer.output, static_cast<std::size_t>(to - room));
}

void writeCookieLines(CookieTextWriter& writer, std::string_view cookieLines) {
  appendOutput(writer.output, cookieLines.data(), cookieLines.size());
}

void writeShownCookie(BufferedOutput& output, std::string_view cookieText, char lineEnd) {
  if (lineEnd == Lf) {
    // Lines as they stand, the last one ended.
    appendOutput(output, cookieText.data(), cookieText.size());
    if (cookieText.empty() || cookieText.back() != Lf) appendOutput(output, &Lf, 1);
    return;
  }
  // "A|" is the one line A: a trailing separator ends the last line.
  if (!cookieText.empty() && cookieText.back() == lineEnd) cookieText.remove_suffix(1);
  forEachLine(
      cookieText,
      [&](std::string_view line) {
        appendOutput(output, line.data(), line.size());
        appendOutput(output, &Lf, 1);
      },
      lineEnd);
}

bool holdsPercentLine(std::string_view cookieText, char lineEnd) {
  if (!cookieText.empty() && cookieText.back() == lineEnd) cookieText.remove_suffix(1);
  bool found = false;
  forEachLine(
      cookieText, [&](std::string_view line) { found |= line == "%"; }, lineEnd);
  return found;
}

void writeFortuneCookie(BufferedOutput& output, std::string_view cookieText, char lineEnd) {
  writeShownCookie(output, cookieText, lineEnd);
  appendOutput(output, "%\n", 2);
}

}  // namespace tin
