#include <algorithm>

#include "formats/cookie_text.h"

namespace tin {

CookieLine nextToken(CookieLine& source, std::string_view delimiters) {
  delimiters = delimiters.substr(0, DelimiterCapacity);
  const std::string_view text = source.view();
  std::size_t end = 0;
  while (end < text.size() &&
         delimiters.find(upperCaseAscii(text[end])) == std::string_view::npos) {
    ++end;
  }
  CookieLine token;
  assignText(token, text.substr(0, end));
  const std::size_t removed = std::min(text.size(), end + 1);
  std::copy(source.chars.begin() + static_cast<std::ptrdiff_t>(removed),
            source.chars.begin() + source.length, source.chars.begin());
  source.length = static_cast<std::uint8_t>(source.length - removed);
  return token;
}

}  // namespace tin
