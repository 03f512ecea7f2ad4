#include "formats/cookie_exchange.h"

#include <bit>
#include <cstring>

#include "platform/byte_mask.h"

namespace tin {
namespace {

constexpr char CrLf[] = {'\r', '\n'};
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

// The cookie text with each separator turned into CR LF, written into `to`,
// which has room for twice the text and 16 bytes more (ExpansionSlack); returns
// the end. Sixteen bytes are stored at a time and the store is taken up again
// behind a separator. The last bytes are copied into a zeroed block first, so
// that they take the same path rather than one byte at a time.
constexpr std::size_t ExpansionSlack = 16;

// Sixteen bytes from KeepFirst + n on: 0xFF for the first 16 - n of them, 0 for the rest.
constexpr std::uint8_t KeepFirst[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::uint8_t* expandSeparators(std::uint8_t* to, std::string_view cookieText) {
  const char* from = cookieText.data();
  std::size_t left = cookieText.size();
  const auto expandChunk = [&](Bytes16 bytes, std::size_t valid) {
    std::memcpy(to, &bytes, sizeof bytes);
    const std::uint32_t mask =
        maskOf(bytes == static_cast<std::uint8_t>(LineSeparator)) & ((1u << valid) - 1);
    const std::size_t kept = mask == 0 ? valid : static_cast<std::size_t>(std::countr_zero(mask));
    to += kept;
    from += kept;
    left -= kept;
    if (mask != 0) {
      *to++ = '\r';
      *to++ = '\n';
      ++from;
      --left;
    }
  };
  while (left >= 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    expandChunk(bytes, 16);
  }
  if (left == 0) return to;
  if (cookieText.size() >= 16) {
    // The text's last sixteen bytes, stored so that they end where the tail
    // ends: the bytes in front of the tail, already written, are kept by a
    // blend with what the output holds there (at least sixteen bytes of it).
    Bytes16 last;
    std::memcpy(&last, cookieText.data() + cookieText.size() - 16, sizeof last);
    const std::uint32_t lastMask = maskOf(last == static_cast<std::uint8_t>(LineSeparator));
    while (left > 0) {
      const std::size_t before = 16 - left;
      std::uint8_t* at = to - before;
      Bytes16 written;
      std::memcpy(&written, at, sizeof written);
      Bytes16 keep;
      std::memcpy(&keep, KeepFirst + left, sizeof keep);
      const Bytes16 blended = (written & keep) | (last & ~keep);
      std::memcpy(at, &blended, sizeof blended);
      const std::uint32_t mask = lastMask >> before;
      if (mask == 0) return to + left;
      const auto kept = static_cast<std::size_t>(std::countr_zero(mask));
      to += kept;
      *to++ = '\r';
      *to++ = '\n';
      left -= kept + 1;
    }
    return to;
  }
  char tail[32] = {};  // the last bytes, and zeros to read on behind them
  std::memcpy(tail, from, left);
  from = tail;
  while (left > 0) {
    Bytes16 bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    expandChunk(bytes, left);
  }
  return to;
}

}  // namespace

void writeCookieText(CookieTextWriter& writer, std::string_view cookieText) {
  // A text ending in a separator has its last line ended; any other gets an end.
  const bool lastLineOpen = cookieText.empty() || cookieText.back() != LineSeparator;
  const std::size_t most = 2 * cookieText.size() + 4 + ExpansionSlack;
  std::uint8_t* room = most <= writer.output.capacity ? outputRoom(writer.output, most) : nullptr;
  if (room != nullptr) {
    std::uint8_t* end = expandSeparators(room, cookieText);
    if (lastLineOpen) {
      *end++ = '\r';
      *end++ = '\n';
    }
    *end++ = '\r';
    *end++ = '\n';
    writer.output.used += static_cast<std::size_t>(end - room);
    return;
  }
  forEachLine(cookieText, [&](std::string_view line) {
    appendOutput(writer.output, line.data(), line.size());
    appendOutput(writer.output, CrLf, sizeof CrLf);
  });
  appendOutput(writer.output, CrLf, sizeof CrLf);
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
