#include "formats/text_trip.h"

#include "formats/cookie_text.h"

namespace tin {

TripChange tripChange(std::string_view cookieText) {
  if (cookieText.find(static_cast<char>(EndOfText)) != std::string_view::npos) {
    return TripChange::EndOfText;
  }
  // Two searches for one byte each: find_first_of looks each byte up in the set.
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
