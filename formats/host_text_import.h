// Brings a text file of the host into the cookie text file: LF or CR LF line
// ends, a leading UTF-8 byte-order mark dropped, cookies separated by lines
// holding only '%' (the fortune format) or by empty lines (paragraphs; '%'
// lines in front of the first cookie are the description there). Every
// cookie the cookie text file can hold is kept, so that the written file bakes
// into exactly these cookies; the others are left out, each with its reason.
// Works on the file's bytes in memory; knows no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tin {

enum class CookieSeparator : std::uint8_t {
  Decide,      // the file decides: any line that is exactly '%' makes it a fortune file
  Percent,     // lines holding only '%'
  EmptyLines,  // empty lines
};

struct ImportedCookie {
  std::size_t firstLine = 0;  // index into ImportedText::lines
  std::size_t lineCount = 0;
  std::uint64_t sourceLine = 0;  // 1-based line of the host file where it starts
};

struct LeftOutCookie {
  std::uint64_t sourceLine = 0;  // the line that the reason is about
  std::string reason;
};

struct ImportedText {
  bool fortune = false;  // the separators were '%' lines
  // Paragraphs only: the last of the '%' lines in front of the first cookie,
  // without its '%', as TinFill takes them for the description.
  bool hasDescription = false;
  std::string_view description;
  std::vector<std::string_view> lines;  // the kept cookies' lines (views into the bytes)
  std::vector<ImportedCookie> cookies;
  std::vector<LeftOutCookie> leftOut;
  // Cookies changed a little, so that the format can hold them.
  std::uint64_t cookiesWithBlankedLines = 0;      // an empty line became a line of one blank
  std::uint64_t cookiesWithEdgeLinesDropped = 0;  // empty lines at the start or end dropped
};

// The lines stay views into `bytes`, which must outlive the result.
ImportedText importHostText(std::string_view bytes, CookieSeparator separator);

}  // namespace tin
