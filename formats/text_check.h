// Finds every place where baking a cookie text file and printing it back would
// not give the file's description and cookies line for line: the file is read
// the way the cookie text reader reads it (CR LF, CR and LF each end a line,
// 255 characters, Ctrl-Z ends the input) and each departure from what its
// author most likely meant becomes a finding. Fed the file's bytes front to
// back in pieces of any size; knows no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tin {

enum class TextProblem : std::uint8_t {
  ByteOrderMark,
  DoubledLineEnds,  // lines ending CR CR LF (one finding for all)
  BinaryData,       // a NUL byte (one finding for all)
  LongLine,
  FullLineJoined,  // a line of exactly 255 characters that the cookie goes on after
  CutLineJoined,   // a line that joins the line before it, cut at 255 characters
  BarInLine,
  BlankLine,         // a line of blanks only (but one blank alone, import's kept empty line)
  PercentFirstLine,  // a line beginning with '%' where a cookie starts, after a cookie
  PercentLines,      // lines holding only '%' inside cookies (one finding for all)
  EndOfTextBeforeEnd,
  LongDescription,
  SeveralDescriptions,
  CookieTooLong,
  CollectionTooLarge,
  NoCookie,
};

// Findings that tell of no change between the file and what comes back, only
// of a file that may be of another kind than its author thought.
inline bool isAdvice(TextProblem problem) {
  return problem == TextProblem::BinaryData || problem == TextProblem::PercentLines ||
         problem == TextProblem::NoCookie;
}

struct TextFinding {
  std::uint64_t line = 0;  // 1-based line as the reader counts them; 0: the whole file
  TextProblem problem = TextProblem::NoCookie;
  std::string message;
};

struct TextCheck {
  // What the check found so far; read them after finishTextCheck.
  std::vector<TextFinding> findings;
  std::uint64_t cookies = 0;
  std::string description;  // as it will be stored: at most 40 characters
  bool ended = false;       // a Ctrl-Z ended the input: feed no more

  // The state of the reading, between two pieces.
  std::uint64_t offset = 0;  // bytes fed so far
  std::uint64_t line = 1;    // the line being read
  std::uint64_t lineLength = 0;
  std::string lineHead;  // the first characters of the line being read (for '%' and descriptions)
  bool lineHasBar = false;     // a '|' among the line's first 255 characters
  bool lineBlank = true;       // the line holds only blanks and tabs so far
  bool pendingCr = false;      // the last piece ended with a CR: an LF next belongs to it
  bool lastEndLoneCr = false;  // the line before the one being read ended with a CR alone
  bool bomPossible = true;
  bool bom = false;    // the file starts with a UTF-8 byte-order mark
  int afterBom = -1;   // the byte behind it, if any
  int lineFirst = -1;  // the first byte of the line being read, if any
  bool inCookie = false;
  std::uint64_t cookieLength = 0;
  std::uint64_t cookieFirstLine = 0;
  std::uint64_t fullLineBefore = 0;  // line number of a 255-character line the cookie goes on after
  std::uint64_t cutLineBefore = 0;   // line number of a cut line the cookie goes on after
  std::uint64_t dataSize = 0;
  bool collectionTooLarge = false;
  std::uint64_t doubledLineEnds = 0;
  std::uint64_t firstDoubledLineEnd = 0;
  std::uint64_t nulLines = 0;
  std::uint64_t firstNulLine = 0;
  std::uint64_t percentLines = 0;
  std::uint64_t firstPercentLine = 0;
  std::uint64_t descriptionLines = 0;
  std::uint64_t lastDescriptionLine = 0;
  std::uint64_t firstDescriptionLine = 0;
  std::uint64_t lastDescriptionLength = 0;  // characters behind the '%', as they stand in the file
  std::uint64_t endOfTextAt = 0;            // byte offset of the Ctrl-Z, valid once ended
  std::uint64_t endOfTextLine = 0;
  bool lineHasNul = false;
  bool lastLineEmpty = false;              // the line ended last was empty
  std::uint64_t percentLineBefore = 0;     // a description line behind a cookie, just read
  bool lastLineInCookie = false;           // the line ended last was cookie text
  bool lineBeforeLastInCookie = false;     // and the one before it
  std::uint64_t doubledLineEndBefore = 0;  // a cookie line ended CR CR LF, just read
  std::uint64_t percentLineCleared = 0;    // percentLineBefore as the last, empty line found it
};

// Takes the next `count` bytes of the file. Stops at a Ctrl-Z and sets `ended`.
void checkTextBytes(TextCheck& check, const std::uint8_t* bytes, std::size_t count);
// The file has `fileSize` bytes in all: ends the last line and cookie and adds
// the findings that need the whole file. The findings are then in line order.
void finishTextCheck(TextCheck& check, std::uint64_t fileSize);

}  // namespace tin
