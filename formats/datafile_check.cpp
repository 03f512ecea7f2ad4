/*
 * Judges a cookie datafile by its header, its index and its size, and gathers what it finds as
 * lines of text in a DatafileCheck. startDatafileCheck resets that state and judges the header,
 * checkIndexBytes walks the index in one or more pieces, and finishDatafileCheck turns the results
 * of the walk into lines; they must run in this order. The walk keeps a count and the first case
 * of each kind, so a bad index adds a few lines and not one per cookie. The other functions do
 * without that state and judge one cookie or the description.
 */
#include "formats/datafile_check.h"

#include <algorithm>
#include <string_view>

#include "formats/text_trip.h"

namespace tin {
namespace {

constexpr std::size_t DescriptionLengthAt = 1 + TitleCapacity + 1;

constexpr char CtrlZ = 26;  // ends a cookie text file

std::string number(std::uint64_t value) { return std::to_string(value); }

// Takes the cookie's number from entriesChecked, which the caller raises only afterwards: with 4
// entries checked, this is cookie 5.
void checkEntry(DatafileCheck& check, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t cookie = check.entriesChecked + 1;
  if (check.header.dataOffset != 0) {
    const std::uint64_t bodyEnd = check.header.dataOffset + offset + length;
    // The count goes up for each such body, but only the first, which finds it at 0, is recorded.
    if (bodyEnd > check.fileSize && check.bodiesBeyondEnd++ == 0) {
      check.firstBodyBeyondEnd = cookie;
      check.firstBodyEnd = bodyEnd;
    }
  }
  if (check.layout == Layout::Current) {
    if (offset != check.nextOffset && check.gaps++ == 0) {
      check.firstGap = cookie;
      check.firstGapOffset = offset;
      check.firstGapExpected = check.nextOffset;
    }
    // Goes on from where this body really ends, so one displaced body counts once: after offset 0
    // with length 10, an entry at 12 with length 5 is a gap, and the next at 17 is not.
    check.nextOffset = offset + length;
  }
}

}  // namespace

bool liesInsideIndex(const CookieHeader& header, std::uint32_t offset) {
  return cookieBodyPosition(header, offset) < indexEndOf(header);
}

std::string descriptionDamage(const CookieHeader& header) {
  const std::string_view description = header.description.view();
  if (description.find(CtrlZ) != std::string_view::npos) {
    return "its description holds a Ctrl-Z";
  }
  if (description.find_first_of("\r\n") != std::string_view::npos) {
    return "its description holds a line end";
  }
  return {};
}

std::string_view descriptionTextPart(const CookieHeader& header) {
  const std::string_view description = header.description.view();
  const char ends[] = {'\r', '\n', CtrlZ};
  return description.substr(0, description.find_first_of(std::string_view(ends, sizeof ends)));
}

std::optional<CookieProblem> cookieProblem(const CookieHeader& header, std::uint64_t number,
                                           std::uint32_t offset, std::string_view cookieText) {
  // Decided before the text is looked at, so this is the only problem told for such a body.
  if (liesInsideIndex(header, offset)) {
    return CookieProblem{true,
                         "cookie " + std::to_string(number) + " lies inside its header or index"};
  }
  const TripChange change = tripChange(cookieText);
  if (change == TripChange::None) return std::nullopt;
  return CookieProblem{isDamage(change), "cookie " + std::to_string(number) + " holds " +
                                             std::string(tripChangeWords(change))};
}

void startDatafileCheck(DatafileCheck& check, const std::uint8_t* headerBytes, std::size_t count,
                        std::uint64_t fileSize) {
  check = DatafileCheck{};
  check.fileSize = fileSize;
  EncodedHeader bytes{};
  // Bytes the file lacks stay zero, so a short header can still be decoded into check.header.
  std::copy_n(headerBytes, std::min(count, bytes.size()), bytes.begin());
  check.header = decodeHeader(bytes);
  check.layout = layoutOf(check.header);
  if (count < HeaderSize) {
    check.problems.push_back("cut short inside the header: " + number(count) + " of " +
                             number(HeaderSize) + " bytes");
    // headerWhole and the entry counts are still at their defaults, so no index bytes are wanted
    // and finishDatafileCheck adds nothing.
    return;
  }
  check.headerWhole = true;
  const CookieHeader& header = check.header;
  if (check.layout == Layout::Current &&
      (bytes[0] != TitleCapacity ||
       std::string_view(reinterpret_cast<const char*>(bytes.data()) + 1, TitleCapacity) !=
           DatafileTitle)) {
    check.problems.push_back("the title is not \"Crumbhollow Cookie 2.1 Datafile\"");
  }
  if (bytes[DescriptionLengthAt] > DescriptionCapacity) {
    check.problems.push_back("description length " + number(bytes[DescriptionLengthAt]) +
                             ": at most 40 characters fit");
  }
  if (std::string damage = descriptionDamage(header); !damage.empty()) {
    check.problems.push_back(damage);
  }
  const std::uint64_t end = indexEndOf(header);
  if (header.dataOffset == 0) {
    check.problems.push_back("dataOffset is 0: the file was never finished");
  } else if (check.layout == Layout::Current && header.dataOffset != end) {
    check.problems.push_back("cookieCount " + number(header.cookieCount) +
                             " calls for an index up to byte " + number(end) +
                             ", but dataOffset is " + number(header.dataOffset));
  }
  // An earlier-layout dataOffset inside the index does no harm while every
  // body lies behind the index: the bodies are judged one by one.
  if (header.dataOffset > fileSize) {
    check.problems.push_back("dataOffset " + number(header.dataOffset) +
                             " lies beyond the end of the file (" + number(fileSize) + " bytes)");
  }
  const std::uint64_t size = indexEntrySize(check.layout);
  check.entriesWanted = (end - HeaderSize) / size;
  // The division drops an entry that the file's end cuts: with entries of 6 bytes, 20 bytes behind
  // the header hold 3. The test against HeaderSize keeps the unsigned subtraction from wrapping to
  // a huge count.
  check.entriesPresent =
      std::min(check.entriesWanted, fileSize < HeaderSize ? 0 : (fileSize - HeaderSize) / size);
  if (check.entriesPresent < check.entriesWanted) {
    check.problems.push_back("the index is cut short: cookieCount " + number(header.cookieCount) +
                             " calls for an index up to byte " + number(end) + ", the file has " +
                             number(fileSize) + " bytes");
  }
}

std::uint64_t indexBytesWanted(const DatafileCheck& check) {
  return check.entriesPresent * indexEntrySize(check.layout);
}

void checkIndexBytes(DatafileCheck& check, const std::uint8_t* bytes, std::size_t count) {
  const std::uint64_t size = indexEntrySize(check.layout);
  // An entry cut by the end of the piece is dropped, not kept for the next call, and entries past
  // entriesPresent are ignored.
  for (std::size_t at = 0; at + size <= count && check.entriesChecked < check.entriesPresent;
       at += size) {
    const IndexEntry entry = decodeIndexEntryOf(check.layout, bytes + at);
    // The last entry the current layout calls for belongs to no cookie, so it is set aside for
    // finishDatafileCheck: of 4 wanted entries, the first 3 are checked as cookies.
    if (check.layout == Layout::Current && check.entriesChecked + 1 == check.entriesWanted) {
      check.trailingOffset = entry.offset;
      check.trailingLength = entry.length;
    } else {
      checkEntry(check, entry.offset, entry.length);
    }
    ++check.entriesChecked;
  }
}

void finishDatafileCheck(DatafileCheck& check) {
  if (!check.headerWhole) return;
  if (check.bodiesBeyondEnd > 0) {
    std::string line = "cookie " + number(check.firstBodyBeyondEnd) + "'s body ends at byte " +
                       number(check.firstBodyEnd) + ", beyond the end of the file (" +
                       number(check.fileSize) + " bytes)";
    if (check.bodiesBeyondEnd > 1) {
      line += "; so do " + number(check.bodiesBeyondEnd - 1) + " more";
    }
    check.problems.push_back(line);
  }
  if (check.gaps > 0) {
    std::string line = "cookie " + number(check.firstGap) + "'s body starts at offset " +
                       number(check.firstGapOffset) + ", not at " + number(check.firstGapExpected) +
                       " where the one before it ends";
    if (check.gaps > 1) line += "; " + number(check.gaps - 1) + " more bodies are out of place";
    check.problems.push_back(line);
  }
  // What follows needs the trailing entry and the end of the last body, which are known only once
  // the whole index has been walked.
  if (check.layout != Layout::Current || check.entriesChecked < check.entriesWanted) return;
  if (check.trailingOffset != 0 || check.trailingLength != 0) {
    check.problems.push_back("the trailing index entry is not six zero bytes");
  }
  const std::uint64_t expectedSize = check.header.dataOffset + check.nextOffset;
  // Without gaps, nextOffset is the total length of the bodies. Only a file that is too long is
  // told here, as one too short has already shown up as a body or a dataOffset beyond its end.
  // With dataOffset 1000 and 500 bytes of bodies, a file of 1510 bytes has 10 too many.
  if (check.header.dataOffset != 0 && check.gaps == 0 && check.fileSize > expectedSize) {
    check.problems.push_back(number(check.fileSize - expectedSize) +
                             " bytes behind the last body: the file should end at byte " +
                             number(expectedSize));
  }
}

}  // namespace tin
