// The fortune file: cookies between lines of only '%' (ended by LF, or by
// CR LF as a Windows editor writes them), and strfile's index of one, NAME.dat
// beside NAME. Cookies are numbered as strfile numbers them: in file order, an
// empty cookie (two '%' lines in a row, or one first or last) counting for none.
// A cookie travels as its lines, each ended as in the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_result.h"
#include "platform/file.h"

namespace tin {

inline constexpr char FortuneDelimiter = '%';

// strfile's index: a header of 24 bytes (big-endian u32 version, count,
// longest, shortest and flags, then the delimiter and three bytes of padding),
// then count + 1 big-endian u32 offsets; the last is the file's size.
inline constexpr std::size_t StrfileHeaderSize = 24;
inline constexpr std::uint32_t StrfileRandom = 0x1;   // offsets shuffled
inline constexpr std::uint32_t StrfileOrdered = 0x2;  // offsets sorted by text
inline constexpr std::uint32_t StrfileRotated = 0x4;  // texts stored ROT13

struct StrfileHeader {
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  std::uint32_t longest = 0;
  std::uint32_t shortest = 0;
  std::uint32_t flags = 0;
  char delimiter = FortuneDelimiter;
};

using EncodedStrfileHeader = std::array<std::uint8_t, StrfileHeaderSize>;

// Whether the bytes begin as strfile's index does (versions 1 and 2).
bool looksLikeStrfileHeader(const std::uint8_t* bytes, std::size_t count);
// Whether a file of `fileSize` bytes that begins with these is strfile's index
// whole: its header's count agrees with its size, which text never does by chance.
bool isWholeStrfileIndex(const std::uint8_t* bytes, std::size_t count, std::uint64_t fileSize);
StrfileHeader decodeStrfileHeader(const EncodedStrfileHeader& bytes);
std::uint32_t decodeBigEndianU32(const std::uint8_t* bytes);

// Whether `line` (without its LF) is a delimiter line: only the delimiter,
// perhaps followed by a CR.
bool isDelimiterLine(std::string_view line, char delimiter);

// The cookie's text from the bytes an index entry spans: the delimiter lines
// at its end (an empty cookie's among them) cut off.
std::string_view cookieOfSpan(std::string_view span, char delimiter);

// ROT13 on ASCII letters, as fortune undoes a rotated file's texts.
void rotateLetters(std::string& text);

// Reads a fortune file front to back, a cookie at a time.
struct FortuneReader {
  File file;
  std::unique_ptr<char[]> buffer;
  std::size_t filled = 0;
  std::size_t next = 0;
  bool ended = false;
  DosResult failure = DosResult::Ok;
  char delimiter = FortuneDelimiter;
  std::string line;
};

enum class FortuneOutcome : std::uint8_t { Cookie, EndOfInput, ReadFailed };

DosResult openFortuneReader(FortuneReader& reader, std::string_view path,
                            char delimiter = FortuneDelimiter);
// The next cookie that is not empty: its lines, each with its line end (the
// last line of a file may have none).
FortuneOutcome readFortuneCookie(FortuneReader& reader, std::string& cookie);

// Looks for a line of only the delimiter: what tells a fortune file from a
// cookie text file whose name does not say which it is. Fed the file's bytes
// front to back in pieces of any size.
struct DelimiterScan {
  std::uint8_t state =
      1;  // 0 inside a line, 1 at a line's start, 2 after a delimiter there, 3 and a CR
  bool found = false;
};

void scanForDelimiterLine(DelimiterScan& scan, std::string_view bytes,
                          char delimiter = FortuneDelimiter);
// The file has ended: a delimiter alone on its last line counts too.
void finishDelimiterScan(DelimiterScan& scan);

}  // namespace tin
