// Finds every place where baking a cookie text file and printing it back would
// not give the file's description and cookies line for line: the file is read
// the way the cookie text reader reads it (CR LF, CR and LF each end a line,
// 255 characters, Ctrl-Z ends the input) and each departure from what its
// author most likely meant becomes a finding. Fed the file's bytes front to
// back in pieces of any size; knows no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The state of the reading between two pieces: the check's own.
struct TextReading;

struct TextCheck {
  TextCheck();
  ~TextCheck();
  TextCheck(const TextCheck&) = delete;
  TextCheck& operator=(const TextCheck&) = delete;

  // What the check found so far; read them after finishTextCheck.
  std::vector<TextFinding> findings;
  std::uint64_t cookies = 0;
  std::string description;  // as it will be stored: at most 40 characters
  bool ended = false;       // a Ctrl-Z ended the input: feed no more

  std::unique_ptr<TextReading> reading;
};

// Takes the next `count` bytes of the file. Stops at a Ctrl-Z and sets `ended`.
void checkTextBytes(TextCheck& check, const std::uint8_t* bytes, std::size_t count);
// The file has `fileSize` bytes in all: ends the last line and cookie and adds
// the findings that need the whole file. The findings are then in line order.
void finishTextCheck(TextCheck& check, std::uint64_t fileSize);

}  // namespace tin
