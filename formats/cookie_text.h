// The cookie text file: cookies separated by empty lines, description lines
// beginning with '%'. CR LF, CR and LF each end a line,
// holds at most 255 characters, and a Ctrl-Z byte ends the input. Inside the
// programs a cookie travels as its cookie text: each line followed by '|'
// (a line of 255 characters takes none).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "formats/datafile.h"
#include "formats/short_string.h"
#include "platform/buffered_output.h"
#include "platform/dos_result.h"
#include "platform/file.h"

namespace tin {

inline constexpr std::size_t LineCapacity = 255;
inline constexpr char LineSeparator = '|';
inline constexpr std::uint8_t CarriageReturn = 13;
inline constexpr std::uint8_t LineFeed = 10;
inline constexpr std::uint8_t EndOfText = 26;  // Ctrl-Z
inline constexpr std::size_t DelimiterCapacity = 40;
// The reader's read buffer and the writer's output buffer. Larger than the
// original 10240 and 128 bytes: the host has the memory, and fewer calls are
// faster (256 KiB against 64 KiB: text 5 %, import 10 %, UNTIN 12 % less CPU).
inline constexpr std::size_t TextBufferSize = 256 * 1024;

using Line = ShortString<LineCapacity>;
using Description = ShortString<DescriptionCapacity>;
using CookieLine = ShortString<255>;

// One cookie as the reader yields it. The reader sets no limit on a cookie's
// length: it keeps the first `bytes.size()` bytes and counts the rest.
struct CookieText {
  std::array<std::uint8_t, MaxCookieBodySize> bytes{};
  std::uint64_t length = 0;     // the whole cookie text's length
  std::uint64_t firstLine = 0;  // 1-based line number of the cookie's first line
};

inline bool isCut(const CookieText& text) { return text.length > text.bytes.size(); }

// Where a reader's bytes come from: up to `count` of the next bytes into
// `to`, and in `moved` how many came (none: the end).
using TextSource =
    std::function<DosResult(std::uint8_t* to, std::size_t count, std::size_t& moved)>;

// The reader's buffer and its place in it: the reader's own.
struct TextBuffer;

struct CookieTextReader {
  CookieTextReader();
  ~CookieTextReader();
  CookieTextReader(const CookieTextReader&) = delete;
  CookieTextReader& operator=(const CookieTextReader&) = delete;

  File file;                          // the file openReader opened
  Description description;            // the last description line read so far
  DosResult failure = DosResult::Ok;  // why a read failed
  std::unique_ptr<TextBuffer> buffer;
};

enum class ReadOutcome : std::uint8_t { Cookie, EndOfInput, ReadFailed };

// The bytes of an open file, as openReader reads them: a read that moves
// nothing before the file's end is a failure, not the end.
TextSource textFileSource(File& file);
// Opens the file for reading, at its start, with an empty description.
DosResult openReader(CookieTextReader& reader, std::string_view path);
// Reads from `source` from here on, with an empty description.
void startReader(CookieTextReader& reader, TextSource source);
// Takes the next cookie, skipping empty lines and description lines (the last
// description line read is kept in reader.description).
ReadOutcome readCookie(CookieTextReader& reader, CookieText& cookie);
DosResult closeReader(CookieTextReader& reader);

// Writes to a file that its caller opened and closes: a file being replaced,
// or standard output.
struct CookieTextWriter {
  BufferedOutput output;
};

// Sets the writer up to write to `file` from its current position on.
void startWriter(CookieTextWriter& writer, File& file);
// "%" + description, then an empty line.
void writeDescription(CookieTextWriter& writer, const Description& description);
// The cookie text cut into lines at each '|', then an empty line.
void writeCookie(CookieTextWriter& writer, const CookieLine& cookieText);
// Whether a write has failed so far; the file then misses bytes.
inline bool writeFailed(const CookieTextWriter& writer) { return outputFailed(writer.output); }
// Writes out what is buffered. Reports the first failure of any write.
DosResult finishWriter(CookieTextWriter& writer);

// Cuts the first token from `source`: the characters up to the first one whose
// upper-case form is among `delimiters` (only their first 40 count). The token
// and that delimiter are removed from `source`.
CookieLine nextToken(CookieLine& source, std::string_view delimiters);

}  // namespace tin
