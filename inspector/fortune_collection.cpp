/*
 * Opens a fortune file together with its optional strfile index and gives access to its cookies by
 * number. Opening decides whether the index's offsets can be used; if so, counting needs only the
 * header, and a cookie is read by taking its span from the index and then those bytes from the
 * text. Otherwise counting and finding walk the text through the header's `forEachFortuneCookie`,
 * which calls back here to open the reader and report failures. `FortuneSource` carries the files,
 * text size and header between these steps, so `openFortuneSource` has to succeed first.
 */
#include "inspector/fortune_collection.h"

#include "inspector/collection_kind.h"
#include "inspector/command_support.h"

namespace tin::inspector {

bool openFortuneText(std::string_view name, const FortuneSource& source, FortuneReader& reader) {
  const DosResult opened = openFortuneReader(reader, name, source.header.delimiter);
  if (opened != DosResult::Ok) {
    reportProblem(name, openFailure(name, opened));
    return false;
  }
  return true;
}

void reportFortuneFailure(std::string_view name, const FortuneReader& reader) {
  reportProblem(name, "cannot read: " + describeFailure(reader.failure));
}

bool openFortuneSource(std::string_view name, FortuneSource& source) {
  DosResult result = openFile(name, FileAccess::Read, source.text);
  if (result == DosResult::Ok) result = fileSize(source.text, source.textSize);
  if (result != DosResult::Ok) {
    reportProblem(name, openFailure(name, result));
    return false;
  }
  // Without a sound index the file is read front to back.
  if (openFile(strfileIndexName(name), FileAccess::Read, source.index) != DosResult::Ok)
    return true;
  EncodedStrfileHeader bytes{};
  std::uint64_t indexSize = 0;
  // The size is tested before the read, so a short index is never read. Failing here still counts
  // as success: `indexed` stays false and `header` keeps its defaults.
  if (fileSize(source.index, indexSize) != DosResult::Ok || indexSize < StrfileHeaderSize ||
      readExactly(source.index, 0, bytes.data(), bytes.size()) != DosResult::Ok ||
      !looksLikeStrfileHeader(bytes.data(), bytes.size())) {
    return true;
  }
  // Stored before the offsets are judged, because reading front to back also needs the delimiter
  // and the rotation flag.
  source.header = decodeStrfileHeader(bytes);
  // A shuffled or sorted index numbers the cookies otherwise than the file
  // holds them; a stale one points into another text.
  const std::uint64_t count = source.header.count;
  std::uint8_t last[4];
  // The table holds count + 1 offsets of four bytes, the last being the end of the text. For 3
  // cookies it takes 16 bytes, and the offset 12 bytes into it must equal the text size. A text
  // too large for 32 bits can't match and is read front to back.
  source.indexed =
      (source.header.flags & (StrfileRandom | StrfileOrdered)) == 0 &&
      indexSize >= StrfileHeaderSize + 4 * (count + 1) &&
      readExactly(source.index, StrfileHeaderSize + 4 * count, last, 4) == DosResult::Ok &&
      decodeBigEndianU32(last) == source.textSize;
  return true;
}

bool countFortuneCookies(std::string_view name, FortuneSource& source, std::uint64_t& count) {
  if (source.indexed) {
    count = source.header.count;
    return true;
  }
  count = 0;
  return forEachFortuneCookie(name, source, [&](const std::string&) {
    ++count;
    return true;
  });
}

DosResult fortuneSpan(FortuneSource& source, std::uint64_t number, std::uint64_t& start,
                      std::uint64_t& end) {
  std::uint8_t offsets[8];
  // Two neighbouring offsets are read at once: cookie 3 takes the pair 8 bytes into the table, its
  // start and the next cookie's start. Number 0 would wrap around, and the number isn't checked
  // here.
  const DosResult result =
      readExactly(source.index, StrfileHeaderSize + 4 * (number - 1), offsets, sizeof offsets);
  if (result != DosResult::Ok) return result;
  start = decodeBigEndianU32(offsets);
  end = decodeBigEndianU32(offsets + 4);
  // Opening checked only the last offset, so one in the middle can still be wrong. This test keeps
  // `end - start` from wrapping and the read within the text.
  return start <= end && end <= source.textSize ? DosResult::Ok : DosResult::GeneralFailure;
}

DosResult readIndexedFortuneCookie(FortuneSource& source, std::uint64_t number,
                                   std::string& cookie) {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  DosResult result = fortuneSpan(source, number, start, end);
  if (result != DosResult::Ok) return result;
  cookie.resize(static_cast<std::size_t>(end - start));
  result = readExactly(source.text, start, cookie.data(), cookie.size());
  if (result != DosResult::Ok) return result;
  // The span ends with the delimiter lines, which are cut off here. Rotation follows, so the
  // delimiter is looked for in the bytes as the file holds them.
  cookie.resize(cookieOfSpan(cookie, source.header.delimiter).size());
  if ((source.header.flags & StrfileRotated) != 0) rotateLetters(cookie);
  return DosResult::Ok;
}

bool findFortuneCookie(std::string_view name, const FortuneSource& source, std::uint64_t number,
                       std::string& cookie, std::uint64_t& count) {
  count = 0;
  return forEachFortuneCookie(name, source, [&](const std::string& text) {
    // The caller tells a hit by `count == number`. Asking for cookie 7 of 5 gives true with
    // `count` 5 and leaves `cookie` untouched.
    if (++count != number) return true;
    cookie = text;
    return false;
  });
}

}  // namespace tin::inspector
