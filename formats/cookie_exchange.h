// Writing cookies in the forms the collections are exchanged in: the cookie
// text file for cookie texts of any length (the cut into lines UNTIN makes),
// a cookie's plain lines, and the fortune format ('%' line after each cookie,
// LF line ends).
#pragma once

#include <string_view>

#include "formats/cookie_text.h"
#include "platform/buffered_output.h"

namespace tin {

// The cookie text cut into lines at each '|', then an empty line, CR LF line
// ends: what writeCookie writes, for texts of up to 65535 bytes.
void writeCookieText(CookieTextWriter& writer, std::string_view cookieText);

// A cookie already in the form the cookie text file holds it: each of its
// lines ended by CR LF, then the empty line that ends it.
void writeCookieLines(CookieTextWriter& writer, std::string_view cookieLines);

// The lines of a cookie text as they are shown: cut at each '|', a trailing
// '|' making no line of its own, each line ended by LF. `lineEnd` LF: a
// fortune file's cookie, whose lines are cut at each LF.
void writeShownCookie(BufferedOutput& output, std::string_view cookieText,
                      char lineEnd = LineSeparator);

// Whether one of the lines of a cookie text, as they are shown, is exactly
// "%": the fortune format cannot hold such a cookie.
bool holdsPercentLine(std::string_view cookieText, char lineEnd = LineSeparator);

// The same lines, then a line holding only '%'.
void writeFortuneCookie(BufferedOutput& output, std::string_view cookieText,
                        char lineEnd = LineSeparator);

}  // namespace tin
