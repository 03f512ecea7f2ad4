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

// One line of the host file as the importer sees it: its first characters
// (all of them up to LineCapacity + 1), its full length, the line end gone.
struct HostLine {
  std::string_view head;
  std::uint64_t length = 0;
  // Bytes that may be read from head.data() on, at least head.size(): a line
  // that stands in the piece is copied sixteen bytes at a time.
  std::size_t readable = 0;
  // No CR, Ctrl-Z or '|' stands in it, so there is nothing to look for; false
  // when one may.
  bool plain = false;
};

// Cuts the host file into lines at LF (a CR in front of it goes with it),
// after a leading byte-order mark. Keeps only the head of a long line, and of
// a line that the pieces cut, between two pieces.
struct HostLineSplitter {
  std::uint64_t offset = 0;  // bytes fed so far
  std::string head;          // the start of the line being read
  std::uint64_t length = 0;  // its bytes so far
  bool lastWasCr = false;    // its last byte so far is a CR
};

// Whether a line that holds only '%' stands anywhere: a fortune file.
struct PercentLineSearch {
  HostLineSplitter splitter;
  bool found = false;
};
void searchPercentLine(PercentLineSearch& search, std::string_view piece);
void finishPercentLineSearch(PercentLineSearch& search);

// Paragraphs: the '%' lines in front of the first cookie, as TinFill reads
// them; the last one, without its '%', is the description.
struct DescriptionSearch {
  HostLineSplitter splitter;
  bool done = false;   // the first cookie line has been seen
  bool found = false;  // a description line stood in front of it
  std::string description;
  std::uint64_t line = 0;
  std::uint64_t refusedLine = 0;  // a description line that would break its own line
};
void searchDescription(DescriptionSearch& search, std::string_view piece);
void finishDescriptionSearch(DescriptionSearch& search);

struct HostTextImport {
  bool fortune = false;  // the separators are '%' lines (else empty lines)
  // Paragraphs: '%' lines in front of the first cookie are the description,
  // not a cookie (see DescriptionSearch).
  bool skipsDescription = false;
  bool pastDescription = false;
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

  // The state of the reading, between two pieces.
  HostLineSplitter splitter;
  std::uint64_t line = 0;  // lines read so far
  // The cookie being read.
  bool started = false;         // a line of it has been read
  std::uint64_t firstLine = 0;  // its first non-empty line, 0 while it has none
  std::uint64_t leadingEmpty = 0;
  std::uint64_t pendingEmpty = 0;  // empty lines behind its last non-empty line
  bool blanked = false;
  std::uint64_t textLength = 0;
  std::uint64_t reasonLine = 0;  // 0: nothing found against it so far
  std::string reason;
  std::uint64_t fullLine = 0;  // its last non-empty line, if that has 255 characters
  std::string fullLineReason;  // what else is wrong with that line, if anything
  // Its lines as written, while it may still be kept: never more than twice
  // what a cookie holds, so the room is taken once.
  std::unique_ptr<char[]> lines;
  std::size_t linesUsed = 0;
};

void importHostBytes(HostTextImport& importer, std::string_view piece);
void finishHostImport(HostTextImport& importer);

}  // namespace tin
