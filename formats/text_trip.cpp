#include "formats/text_trip.h"

#include <bit>
#include <cstring>

#include "formats/cookie_text.h"
#include "platform/byte_mask.h"

namespace tin {
namespace {

// The rule searched for one change at a time, in their order. Only cookies
// holding a CR, LF or Ctrl-Z come here: a datafile baked from text holds none.
TripChange tripChangeOfRareCookie(std::string_view cookieText) {
  if (cookieText.find(static_cast<char>(EndOfText)) != std::string_view::npos) {
    return TripChange::EndOfText;
  }
  if (cookieText.find('\r') != std::string_view::npos ||
      cookieText.find('\n') != std::string_view::npos) {
    return TripChange::LineEnd;
  }
  // A trailing separator ends the last line and makes no line of its own.
  std::string_view lines = cookieText;
  if (!lines.empty() && lines.back() == LineSeparator) lines.remove_suffix(1);
  if (lines.empty() || lines.front() == LineSeparator ||
      lines.find("||") != std::string_view::npos) {
    return TripChange::EmptyLine;
  }
  for (std::size_t at = 0; at < cookieText.size();) {
    const std::size_t separator = cookieText.find(LineSeparator, at);
    const std::size_t end = separator == std::string_view::npos ? cookieText.size() : separator;
    if (end - at > LineCapacity) return TripChange::LongLine;
    // A full line stores no separator: one behind it with text after is lost.
    if (end - at == LineCapacity && end + 1 < cookieText.size()) return TripChange::FullLineJoined;
    at = end + 1;
  }
  if (cookieText.front() == '%') return TripChange::PercentFirst;
  return TripChange::None;
}

struct ChunkMasks {
  std::uint32_t lineBreaks;  // CR, LF or Ctrl-Z
  std::uint32_t separators;
};

ChunkMasks chunkMasks(Bytes16 bytes) {
  const auto breaks = (bytes == CarriageReturn) | (bytes == LineFeed) | (bytes == EndOfText);
  const auto separators = bytes == static_cast<std::uint8_t>(LineSeparator);
  Bytes16 breakMatches;
  Bytes16 separatorMatches;
  std::memcpy(&breakMatches, &breaks, sizeof breakMatches);
  std::memcpy(&separatorMatches, &separators, sizeof separatorMatches);
  return {matchMask(breakMatches), matchMask(separatorMatches)};
}

}  // namespace

// One pass, sixteen bytes at a time: each separator is judged as the compare
// finds it. A CR, LF or Ctrl-Z anywhere outranks everything and an empty line
// outranks a line-length change found before it, so what is found is kept
// until the whole text has been seen.
TripChange tripChange(std::string_view cookieText) {
  const std::size_t size = cookieText.size();
  // The separator that ends the text makes no line of its own.
  const std::size_t linesEnd = size > 0 && cookieText.back() == LineSeparator ? size - 1 : size;
  if (linesEnd == 0) return TripChange::EmptyLine;
  TripChange lengthChange = TripChange::None;
  std::size_t lineStart = 0;
  // False where the chunk holds a CR, LF or Ctrl-Z: the rare rule decides then.
  const auto takeChunk = [&](std::size_t chunk, Bytes16 bytes, bool& emptyLine) {
    const ChunkMasks masks = chunkMasks(bytes);
    if (masks.lineBreaks != 0) return false;
    if (emptyLine) return true;  // only a later CR, LF or Ctrl-Z matters now
    for (std::uint32_t separators = masks.separators; separators != 0;
         separators &= separators - 1) {
      const std::size_t at = chunk + static_cast<std::size_t>(std::countr_zero(separators));
      const std::size_t length = at - lineStart;
      if (length == 0 && at < linesEnd) {
        emptyLine = true;
        break;
      }
      if (lengthChange == TripChange::None) {
        if (length > LineCapacity) {
          lengthChange = TripChange::LongLine;
        } else if (length == LineCapacity && at + 1 < size) {
          lengthChange = TripChange::FullLineJoined;
        }
      }
      lineStart = at + 1;
    }
    return true;
  };
  bool emptyLine = false;
  std::size_t chunk = 0;
  for (; chunk + 16 <= size; chunk += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, cookieText.data() + chunk, sizeof bytes);
    if (!takeChunk(chunk, bytes, emptyLine)) return tripChangeOfRareCookie(cookieText);
  }
  if (chunk < size) {
    Bytes16 bytes{};  // zero bytes behind the text match nothing
    std::memcpy(&bytes, cookieText.data() + chunk, size - chunk);
    if (!takeChunk(chunk, bytes, emptyLine)) return tripChangeOfRareCookie(cookieText);
  }
  if (emptyLine) return TripChange::EmptyLine;
  if (lengthChange == TripChange::None && size - lineStart > LineCapacity) {
    lengthChange = TripChange::LongLine;
  }
  if (lengthChange != TripChange::None) return lengthChange;
  if (cookieText.front() == '%') return TripChange::PercentFirst;
  return TripChange::None;
}

std::string_view tripChangeWords(TripChange change) {
  switch (change) {
    case TripChange::None:
      return "nothing that changes";
    case TripChange::EndOfText:
      return "a Ctrl-Z";
    case TripChange::LineEnd:
      return "a line end";
    case TripChange::EmptyLine:
      return "an empty line";
    case TripChange::LongLine:
      return "a line of more than 255 characters";
    case TripChange::FullLineJoined:
      return "a line of 255 characters that the next line joins";
    case TripChange::PercentFirst:
      return "a first line beginning with '%'";
  }
  return {};
}

}  // namespace tin
