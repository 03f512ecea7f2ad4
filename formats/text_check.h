// Finds every place where baking a cookie text file would lose or change text
// without a word: the file is read the way the cookie text reader reads it
// (lines end at CR, 255 characters, Ctrl-Z ends the input) and each departure
// from what its author most likely meant becomes a finding. Fed the file's
// bytes front to back in pieces of any size; knows no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tin {

enum class TextProblem : std::uint8_t {
  ByteOrderMark,
  LoneLineFeeds,  // lines that end with LF alone (one finding for all)
  LongLine,
  FullLineJoined,  // a line of exactly 255 characters that the cookie goes on after
  BarInLine,
  PercentLines,  // lines holding only '%' inside cookies (one finding for all)
  EndOfTextBeforeEnd,
  LongDescription,
  SeveralDescriptions,
  CookieTooLong,
  CollectionTooLarge,
  NoCookie,
};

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
  bool lineHasBar = false;
  bool pendingCr = false;  // the last piece ended with a CR: an LF next belongs to it
  bool bomPossible = true;
  bool bom = false;    // the file starts with a UTF-8 byte-order mark
  int afterBom = -1;   // the byte behind it, if any
  int lineFirst = -1;  // the first byte of the line being read, if any
  bool inCookie = false;
  std::uint64_t cookieLength = 0;
  std::uint64_t cookieFirstLine = 0;
  std::uint64_t fullLineBefore = 0;  // line number of a 255-character line the cookie goes on after
  std::uint64_t dataSize = 0;
  bool collectionTooLarge = false;
  std::uint64_t loneLineFeeds = 0;
  std::uint64_t firstLoneLineFeedLine = 0;
  std::string firstLoneLineFeedText;
  std::string carriedHead;  // the start of a line that goes on into the next piece
  std::uint64_t percentLines = 0;
  std::uint64_t firstPercentLine = 0;
  std::uint64_t descriptionLines = 0;
  std::uint64_t lastDescriptionLine = 0;
  std::uint64_t firstDescriptionLine = 0;
  std::size_t lastDescriptionLength = 0;  // characters behind the '%', as read (at most 254)
  std::uint64_t endOfTextAt = 0;          // byte offset of the Ctrl-Z, valid once ended
  std::uint64_t endOfTextLine = 0;
};

// Takes the next `count` bytes of the file. Stops at a Ctrl-Z and sets `ended`.
void checkTextBytes(TextCheck& check, const std::uint8_t* bytes, std::size_t count);
// The file has `fileSize` bytes in all: ends the last line and cookie and adds
// the findings that need the whole file. The findings are then in line order.
void finishTextCheck(TextCheck& check, std::uint64_t fileSize);

}  // namespace tin
