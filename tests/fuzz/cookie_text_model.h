// A plain, unbuffered statement of the cookie text file's rules, against which
// the fuzz targets hold the real reader and writer: what a file reads as, line
// by line, and the exact bytes the writer must produce for a description and
// some cookie texts. Written for clarity, not speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tin::fuzzing {

struct CookieReading {
  std::vector<std::string> cookies;       // whole cookie texts
  std::vector<std::uint64_t> firstLines;  // 1-based line number of each cookie's first line
  std::string description;
  bool readFailed = false;  // real reader only
};

// What the file `bytes` yields: CR LF, CR and LF each end a line, which
// keeps 255 characters, a Ctrl-Z ends the input, cookies are runs
// of non-empty lines whose first line does not begin with '%'.
CookieReading modelReading(std::string_view bytes);

// The file the writer makes: "%" + description, an empty line, and per cookie
// its text cut into lines at each '|' (a trailing '|' makes no line, an empty
// text one empty line) and an empty line; CR LF line ends.
std::string modelWrittenFile(std::string_view description,
                             const std::vector<std::string>& cookieTexts);

// Reads `path` with CookieTextReader, at most `cookieLimit` cookies (a reader
// that yields more never ends). The cookie texts keep the bytes the reader
// stored; their lengths are the reader's full lengths.
CookieReading readWithReader(const std::string& path, std::size_t cookieLimit);
// The same bytes from a source that gives them in short pieces.
CookieReading readInPieces(std::string_view bytes, std::size_t cookieLimit);

// Aborts, naming the difference, unless both readings are the same.
void requireSameReading(const CookieReading& expected, const CookieReading& actual);

}  // namespace tin::fuzzing
