/*
 * Cuts the front token off a line in place: the text before the first delimiter is returned, and
 * the rest moves to the line's start without that delimiter.
 */
#include <algorithm>
#include <bitset>

#include "formats/cookie_text.h"

namespace tin {

CookieLine nextToken(CookieLine& source, std::string_view delimiters) {
  std::bitset<256> stops;
  for (const char delimiter : delimiters.substr(0, DelimiterCapacity)) {
    stops.set(static_cast<std::uint8_t>(delimiter));
  }
  const std::string_view text = source.view();
  std::size_t end = 0;
  // Only the text is upper-cased, so delimiter 'X' also stops at 'x'.
  while (end < text.size() && !stops.test(static_cast<std::uint8_t>(upperCaseAscii(text[end])))) {
    ++end;
  }
  CookieLine token;
  assignText(token, text.substr(0, end));
  // "AB,C" cut at ',' gives end 2, removes 3 and leaves "C"; with no delimiter found, the minimum
  // stops at the text's size and the line becomes empty.
  const std::size_t removed = std::min(text.size(), end + 1);
  std::copy(source.chars.begin() + static_cast<std::ptrdiff_t>(removed),
            source.chars.begin() + source.length, source.chars.begin());
  source.length = static_cast<std::uint8_t>(source.length - removed);
  return token;
}

}  // namespace tin
