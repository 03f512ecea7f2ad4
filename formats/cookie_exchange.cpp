#include "formats/cookie_exchange.h"

#include <cstring>

#include "formats/byte_scan.h"

namespace tin {
namespace {

constexpr char Lf = '\n';

// Calls `take` with each line of the cookie text; an empty text is one empty line.
template <typename Take>
void forEachLine(std::string_view rest, Take take, char lineEnd = LineSeparator) {
  do {
    const std::size_t separator = rest.find(lineEnd);
    take(rest.substr(0, separator));
    rest.remove_prefix(separator == std::string_view::npos ? rest.size() : separator + 1);
  } while (!rest.empty());
}

// The room a cookie text of any length a datafile holds takes as lines: each
// separator becomes CR LF, and a last line end and the empty line follow.
static_assert(2 * std::size_t{MaxCookieBodySize} + 4 <= TextBufferSize);

}  // namespace

void writeCookieText(CookieTextWriter& writer, std::string_view cookieText) {
  std::uint8_t* const room = outputRoom(writer.output, 2 * cookieText.size() + 4);
  if (room == nullptr) return;  // a write failed: nothing more is written
  std::uint8_t* to = room;
  const auto* text = reinterpret_cast<const std::uint8_t*>(cookieText.data());
  const std::uint8_t* const end = text + cookieText.size();
  const std::uint8_t* lineStart = text;
  const auto endLine = [&](const std::uint8_t* lineEnd) {
    // An empty text may have no bytes at all to copy from.
    if (lineEnd > lineStart)
      std::memcpy(to, lineStart, static_cast<std::size_t>(lineEnd - lineStart));
    to += lineEnd - lineStart;
    *to++ = '\r';
    *to++ = '\n';
  };
  ByteScan<NoLowBytes, static_cast<std::uint8_t>(LineSeparator)> separators(text, end);
  for (const std::uint8_t* at = separators.next(); at != end; at = separators.next()) {
    endLine(at);
    lineStart = at + 1;
  }
  // A text ending in a separator has its last line ended; any other gets an end.
  if (cookieText.empty() || cookieText.back() != LineSeparator) endLine(end);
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
