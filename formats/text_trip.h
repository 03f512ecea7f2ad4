// What a trip through text changes: a stored cookie text written as lines of a
// cookie text file (what UNTIN and tincookie text write) and read back by
// TinFill. The one rule that check, text and UNTIN all judge a cookie by.
#pragma once

#include <cstdint>
#include <string_view>

namespace tin {

enum class TripChange : std::uint8_t {
  None,
  EndOfText,       // a Ctrl-Z ends the input there: every cookie behind it is lost
  LineEnd,         // a CR or LF ends a line there
  EmptyLine,       // two separators in a row, a leading one or no text: the cookie splits or goes
  EmptyLastLine,   // two separators end the text: its empty last line is dropped
  LongLine,        // a line of more than 255 characters is cut
  FullLineJoined,  // a line of 255 characters takes the next line into it
  PercentFirst,    // the first line begins with '%': it becomes the description
};

// The first change the trip makes to this cookie, in the order above. A cookie
// text without a trailing separator gains one, which shows as nothing: None.
TripChange tripChange(std::string_view cookieText);

// The changes no cookie of a sound datafile can carry: a body holding one is damaged.
inline bool isDamage(TripChange change) {
  return change == TripChange::EndOfText || change == TripChange::LineEnd ||
         change == TripChange::EmptyLine;
}

// What the cookie holds, to follow "cookie N holds ": "a Ctrl-Z", "a line end", ...
std::string_view tripChangeWords(TripChange change);

}  // namespace tin
