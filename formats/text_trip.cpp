#include "formats/text_trip.h"

#include "formats/byte_scan.h"
#include "formats/cookie_text.h"

namespace tin {

// One pass from each separator, CR, LF or Ctrl-Z to the next. A Ctrl-Z
// outranks everything, a CR or LF everything else, an empty line a line-length
// change; of the length changes the first one counts.
TripChange tripChange(std::string_view cookieText) {
  const std::size_t size = cookieText.size();
  // The separator that ends the text makes no line of its own.
  const std::size_t linesEnd = size > 0 && cookieText.back() == LineSeparator ? size - 1 : size;
  if (linesEnd == 0) return TripChange::EmptyLine;
  constexpr auto Separator = static_cast<std::uint8_t>(LineSeparator);
  bool lineEnd = false;
  TripChange emptyChange = TripChange::None;
  TripChange lengthChange = TripChange::None;
  std::size_t lineStart = 0;
  const auto* text = reinterpret_cast<const std::uint8_t*>(cookieText.data());
  // Every control byte up to Ctrl-Z stops the scan; only CR and LF among them count.
  ByteScan<EndOfText, Separator> scan(text, text + size);
  for (const std::uint8_t* found = scan.next(); found != text + size; found = scan.next()) {
    const auto at = static_cast<std::size_t>(found - text);
    const std::uint8_t byte = *found;
    if (byte == EndOfText) return TripChange::EndOfText;
    if (byte != Separator) {
      lineEnd |= byte == CarriageReturn || byte == LineFeed;
      continue;
    }
    const std::size_t length = at - lineStart;
    lineStart = at + 1;
    // A line of 1 to 254 characters, the usual one, changes nothing.
    if (length - 1 < LineCapacity - 1) continue;
    if (length == 0 && emptyChange == TripChange::None) {
      emptyChange = at < linesEnd ? TripChange::EmptyLine : TripChange::EmptyLastLine;
    } else if (lengthChange == TripChange::None && length > LineCapacity) {
      lengthChange = TripChange::LongLine;
    } else if (lengthChange == TripChange::None && length == LineCapacity && at + 1 < size) {
      // A full line stores no separator: one behind it with text after is lost.
      lengthChange = TripChange::FullLineJoined;
    }
  }
  if (lineEnd) return TripChange::LineEnd;
  if (emptyChange != TripChange::None) return emptyChange;
  if (lengthChange == TripChange::None && size - lineStart > LineCapacity) {
    lengthChange = TripChange::LongLine;
  }
  if (lengthChange != TripChange::None) return lengthChange;
  return cookieText.front() == '%' ? TripChange::PercentFirst : TripChange::None;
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
