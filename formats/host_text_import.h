// Brings a text file of the host into the cookie text file: LF or CR LF line
// ends, a leading UTF-8 byte-order mark dropped, cookies separated by lines
// holding only '%' (the fortune format) or by empty lines (paragraphs; '%'
// lines in front of the first cookie are the description there). Every
// cookie the cookie text file can hold is kept, so that the written file bakes
// into exactly these cookies; the others are left out, each with its reason.
// Fed the file's bytes front to back in pieces of any size; knows no file. It
// holds one cookie at a time, and of a cookie that is left out only what the
// reason needs, so its memory is bounded by the largest cookie kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tin {

enum class CookieSeparator : std::uint8_t {
  Decide,      // the file decides: any line that is exactly '%' makes it a fortune file
  Percent,     // lines holding only '%'
  EmptyLines,  // empty lines
};

struct LeftOutCookie {
  std::uint64_t sourceLine = 0;  // the line that the reason is about
  std::string reason;
};

// The state of the reading between two pieces: the line cut by a piece's end
// (the splitter's), and the cookie being read (the importer's).
struct HostLineSplitter;
struct ImportReading;

// Whether a line that holds only '%' stands anywhere: a fortune file.
struct PercentLineSearch {
  PercentLineSearch();
  ~PercentLineSearch();
  bool found = false;
  std::unique_ptr<HostLineSplitter> splitter;
};
void searchPercentLine(PercentLineSearch& search, std::string_view piece);
void finishPercentLineSearch(PercentLineSearch& search);

// Paragraphs: the '%' lines in front of the first cookie, as TinFill reads
// them; the last one, without its '%', is the description.
struct DescriptionSearch {
  DescriptionSearch();
  ~DescriptionSearch();
  bool done = false;   // the first cookie line has been seen
  bool found = false;  // a description line stood in front of it
  std::string description;
  std::uint64_t line = 0;
  std::uint64_t refusedLine = 0;  // a description line that would break its own line
  std::unique_ptr<HostLineSplitter> splitter;
};
void searchDescription(DescriptionSearch& search, std::string_view piece);
void finishDescriptionSearch(DescriptionSearch& search);

struct HostTextImport {
  bool fortune = false;  // the separators are '%' lines (else empty lines)
  // Paragraphs: '%' lines in front of the first cookie are the description,
  // not a cookie (see DescriptionSearch).
  bool skipsDescription = false;
  // Called with each kept cookie as the cookie text file holds it (its lines,
  // which hold no CR, LF or '|', each ended by CR LF, then the empty line that
  // ends it) and the 1-based line where it starts; the view lasts until the
  // next cookie.
  std::function<void(std::string_view cookieLines, std::uint64_t sourceLine)> keep;
  std::function<void(const LeftOutCookie&)> leaveOut;

  std::uint64_t cookiesKept = 0;
  std::uint64_t cookiesLeftOut = 0;
  // Cookies changed a little, so that the format can hold them.
  std::uint64_t cookiesWithBlankedLines = 0;      // an empty line became a line of one blank
  std::uint64_t cookiesWithEdgeLinesDropped = 0;  // empty lines at the start or end dropped

  HostTextImport();
  ~HostTextImport();
  HostTextImport(const HostTextImport&) = delete;
  HostTextImport& operator=(const HostTextImport&) = delete;

  std::unique_ptr<ImportReading> reading;
};

void importHostBytes(HostTextImport& importer, std::string_view piece);
void finishHostImport(HostTextImport& importer);

}  // namespace tin
