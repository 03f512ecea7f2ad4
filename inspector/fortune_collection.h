// A fortune file as a collection: through strfile's index where the index can
// be used (plain, and ending where the file ends), so that one cookie costs a
// few small reads; front to back otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/fortune_file.h"
#include "platform/file.h"

namespace tin::inspector {

struct FortuneSource {
  File text;
  std::uint64_t textSize = 0;
  bool indexed = false;  // `index` is open and its offsets can be used
  File index;
  StrfileHeader header;  // from a sound index header, even one whose offsets are not used
};

// Opens the fortune file and, where it can be used, its index. Reports a
// failure and gives false.
bool openFortuneSource(std::string_view name, FortuneSource& source);

// The cookies: the index's count, else counted front to back (reported
// failures give false).
bool countFortuneCookies(std::string_view name, FortuneSource& source, std::uint64_t& count);

// Indexed only: the bytes that cookie `number` (1-based, at most the count)
// and its delimiter lines span in the file.
DosResult fortuneSpan(FortuneSource& source, std::uint64_t number, std::uint64_t& start,
                      std::uint64_t& end);

// Indexed only: cookie `number`'s lines as fortune shows them.
DosResult readIndexedFortuneCookie(FortuneSource& source, std::uint64_t number,
                                   std::string& cookie);

// Cookie `number` read front to back; `count` is how many were read (all of
// them when there is no such cookie). Reports a failure and gives false.
bool findFortuneCookie(std::string_view name, const FortuneSource& source, std::uint64_t number,
                       std::string& cookie, std::uint64_t& count);

// Hands every cookie to `visit` front to back; reports a failure, gives false.
template <typename Visit>
bool forEachFortuneCookie(std::string_view name, const FortuneSource& source, Visit visit);

// Opens a reader at the start of the file, with the index's delimiter; reports a failure.
bool openFortuneText(std::string_view name, const FortuneSource& source, FortuneReader& reader);
// A read failure of the reader, reported.
void reportFortuneFailure(std::string_view name, const FortuneReader& reader);

template <typename Visit>
bool forEachFortuneCookie(std::string_view name, const FortuneSource& source, Visit visit) {
  FortuneReader reader;
  if (!openFortuneText(name, source, reader)) return false;
  std::string cookie;
  for (;;) {
    const FortuneOutcome outcome = readFortuneCookie(reader, cookie);
    if (outcome == FortuneOutcome::EndOfInput) return true;
    if (outcome == FortuneOutcome::ReadFailed) {
      reportFortuneFailure(name, reader);
      return false;
    }
    if ((source.header.flags & StrfileRotated) != 0) rotateLetters(cookie);
    if (!visit(cookie)) return true;
  }
}

}  // namespace tin::inspector
