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
  if (lines.back() == LineSeparator) return TripChange::EmptyLastLine;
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
  // One unsigned compare finds every byte up to Ctrl-Z; text rarely holds one,
  // and only then are the three looked for one by one.
  ChunkMasks masks{0, maskOf(bytes == static_cast<std::uint8_t>(LineSeparator))};
  if (maskOf(bytes <= EndOfText) != 0) {
    masks.lineBreaks =
        maskOf((bytes == CarriageReturn) | (bytes == LineFeed) | (bytes == EndOfText));
  }
  return masks;
}

// The masks of the text's last `size - chunk` bytes (fewer than 16), bit 0
// for the byte at `chunk`: the last 16 bytes of the text shifted down where it
// has 16, else a copy followed by zeros, which match nothing.
[[gnu::always_inline]] inline ChunkMasks lastChunkMasks(std::string_view text, std::size_t chunk) {
  const std::size_t size = text.size();
  Bytes16 bytes{};
  if (size < 16) {
    std::memcpy(&bytes, text.data() + chunk, size - chunk);
    return chunkMasks(bytes);
  }
  std::memcpy(&bytes, text.data() + size - 16, sizeof bytes);
  ChunkMasks masks = chunkMasks(bytes);
  const auto behind = static_cast<unsigned>(16 - (size - chunk));
  masks.lineBreaks >>= behind;
  masks.separators >>= behind;
  return masks;
}

// The same for a text shorter than a full line and its separator, which can
// change no line's length: only separators side by side (or one leading, as if
// a separator stood before the text) make an empty line, found from the masks
// alone.
TripChange tripChangeOfShortText(std::string_view cookieText, std::size_t linesEnd) {
  const std::size_t size = cookieText.size();
  std::uint32_t separatorBefore = 1;
  std::size_t firstEmpty = size;  // where the first empty line ends
  const auto takeChunk = [&](std::size_t chunk, ChunkMasks masks) {
    if (masks.lineBreaks != 0) return false;
    const std::uint32_t doubled = masks.separators & (masks.separators << 1 | separatorBefore);
    separatorBefore = masks.separators >> 15;
    if (doubled != 0 && firstEmpty == size) {
      firstEmpty = chunk + static_cast<std::size_t>(std::countr_zero(doubled));
    }
    return true;
  };
  std::size_t chunk = 0;
  for (; chunk + 16 <= size; chunk += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, cookieText.data() + chunk, sizeof bytes);
    if (!takeChunk(chunk, chunkMasks(bytes))) return tripChangeOfRareCookie(cookieText);
  }
  if (chunk < size && !takeChunk(chunk, lastChunkMasks(cookieText, chunk))) {
    return tripChangeOfRareCookie(cookieText);
  }
  // The trailing separator ends the last line: only behind another one does it
  // make an empty line, the last, which the trip drops.
  if (firstEmpty < linesEnd) return TripChange::EmptyLine;
  if (firstEmpty == linesEnd && linesEnd < size) return TripChange::EmptyLastLine;
  if (cookieText.front() == '%') return TripChange::PercentFirst;
  return TripChange::None;
}

// Whether a text of 17 to 255 bytes certainly comes back as it is: no byte up
// to Ctrl-Z, no two separators side by side, no separator or '%' in front
// (no line of it can be long enough to change). Branch-free over the chunks:
// each chunk and the one a byte behind it are compared, the results gathered
// and looked at once; a text that fails is judged by the full rule.
bool comesBackUnchanged(std::string_view cookieText) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(cookieText.data());
  const std::size_t size = cookieText.size();
  constexpr auto Separator = static_cast<std::uint8_t>(LineSeparator);
  Bytes16 flagged{};
  const auto takeChunk = [&](std::size_t at) {
    Bytes16 here;
    Bytes16 behind;
    std::memcpy(&here, bytes + at, sizeof here);
    std::memcpy(&behind, bytes + at + 1, sizeof behind);
    const auto found =
        (here <= EndOfText) | (behind <= EndOfText) | ((here == Separator) & (behind == Separator));
    Bytes16 matches;
    std::memcpy(&matches, &found, sizeof matches);
    flagged |= matches;
  };
  for (std::size_t at = 0; at + 17 <= size; at += 16) takeChunk(at);
  takeChunk(size - 17);  // the last seventeen bytes, some perhaps again
  return matchMask(flagged) == 0 && bytes[0] != Separator && bytes[0] != '%';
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
  if (size > 16 && size <= LineCapacity && comesBackUnchanged(cookieText)) return TripChange::None;
  if (size <= LineCapacity) return tripChangeOfShortText(cookieText, linesEnd);
  TripChange lengthChange = TripChange::None;
  std::size_t lineStart = 0;
  bool emptyLastLine = false;
  // False where the chunk holds a CR, LF or Ctrl-Z: the rare rule decides then.
  const auto takeChunk = [&](std::size_t chunk, ChunkMasks masks, bool& emptyLine) {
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
      if (length == 0 && at == linesEnd) emptyLastLine = true;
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
    if (!takeChunk(chunk, chunkMasks(bytes), emptyLine)) return tripChangeOfRareCookie(cookieText);
  }
  if (chunk < size && !takeChunk(chunk, lastChunkMasks(cookieText, chunk), emptyLine)) {
    return tripChangeOfRareCookie(cookieText);
  }
  if (emptyLine) return TripChange::EmptyLine;
  if (emptyLastLine) return TripChange::EmptyLastLine;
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
    case TripChange::EmptyLastLine:
      return "an empty last line";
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
