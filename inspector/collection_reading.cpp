// A datafile is read through two windows, one over the index and one over the
// data area, so that a whole collection takes a few large reads rather than
// two small ones per cookie. A cookie text file is read twice when its
// description is wanted first: only its last description line counts.
#include "inspector/collection_reading.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "formats/datafile_check.h"
#include "formats/read_ahead.h"
#include "inspector/collection_kind.h"
#include "inspector/command_support.h"
#include "inspector/fortune_collection.h"
#include "inspector/tincookie_run.h"

namespace tin::inspector {

// Reports each failure itself, so a caller only has to stop on false. On true the file stays open
// and `size` is its full length, which later position checks are made against.
bool openDatafileHeader(std::string_view name, File& file, std::uint64_t& size,
                        CookieHeader& header) {
  DosResult result = openFile(name, FileAccess::Read, file);
  if (result != DosResult::Ok) {
    reportProblem(name, openFailure(name, result));
    return false;
  }
  result = fileSize(file, size);
  EncodedHeader headerBytes{};
  // A file shorter than the header is not read at all, so that it gets the cut-short message below
  // instead of a read failure.
  if (result == DosResult::Ok && size >= HeaderSize) {
    result = readExactly(file, 0, headerBytes.data(), HeaderSize);
  }
  if (result != DosResult::Ok) {
    reportProblem(name, "cannot read: " + describeFailure(result));
    return false;
  }
  if (size < HeaderSize) {
    reportProblem(name, "cut short inside the header; see tincookie check");
    return false;
  }
  header = decodeHeader(headerBytes);
  return true;
}

// Fetches one index entry with a read of its own. Returns an empty string on success, else the
// diagnostic's text for the caller to report; use `offset` and `length` only after an empty
// result. `number` counts from 1, so cookie 1 has index entry 0. Passing 0 would wrap to the
// highest 32-bit entry number.
std::string readIndexEntryOf(File& file, std::uint64_t size, const CookieHeader& header,
                             std::uint64_t number, std::uint32_t& offset, std::size_t& length) {
  const Layout layout = layoutOf(header);
  const std::size_t entrySize = indexEntrySize(layout);
  const std::uint64_t entryAt = indexEntryPosition(layout, static_cast<std::uint32_t>(number - 1));
  if (entryAt + entrySize > size) {
    return "cut short: the index entry of cookie " + std::to_string(number) +
           " lies beyond the end; see tincookie check";
  }
  EncodedIndexEntry entry{};
  if (const DosResult result = readExactly(file, entryAt, entry.data(), entrySize);
      result != DosResult::Ok) {
    return "cannot read: " + describeFailure(result);
  }
  const IndexEntry decoded = decodeIndexEntryOf(layout, entry.data());
  offset = decoded.offset;
  if (liesInsideIndex(header, offset)) {
    return "cookie " + std::to_string(number) +
           " lies inside its header or index; see tincookie check";
  }
  length = decoded.length;
  if (cookieBodyPosition(header, offset) + length > size) {
    return "cut short: the body of cookie " + std::to_string(number) +
           " lies beyond the end; see tincookie check";
  }
  return {};
}

// Takes the offset and length that readIndexEntryOf found and answers in the same way. The end of
// the file is not tested again here. After a failed read `body` has the new length but no usable
// text.
std::string readBodyOf(File& file, const CookieHeader& header, std::uint32_t offset,
                       std::size_t length, std::string& body) {
  body.resize(length);
  if (const DosResult result =
          readExactly(file, cookieBodyPosition(header, offset), body.data(), length);
      result != DosResult::Ok) {
    return "cannot read: " + describeFailure(result);
  }
  scrambleBytes(reinterpret_cast<std::uint8_t*>(body.data()), body.size());
  return {};
}

namespace {

constexpr std::size_t WindowSize = 256 * 1024;
// The index takes one; bodies that alternate between a few places keep one each.
constexpr std::size_t DataWindows = 4;

// Reads the window that is to hold the `count` bytes at `position` (which lie
// inside the file, count at most WindowSize). A window over the data area is
// unscrambled whole as it is read, so that bodies are used where they stand,
// even bodies that overlap.
[[gnu::noinline]] DosResult refillWindow(File& file, ReadAhead& windows, std::uint64_t fileSize,
                                         std::uint64_t position, std::size_t count, bool unscramble,
                                         const std::uint8_t*& out) {
  ReadWindow& window = windows.refill(position, count);
  // Near the end of the file less than a full window is read, or readExactly would be asked for
  // bytes that do not exist: with a readSize of 65536 and 10000 bytes left from `position`, 10000
  // are read.
  const auto wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(window.readSize, fileSize - position));
  const DosResult result = readExactly(file, position, window.bytes.get(), wanted);
  if (result != DosResult::Ok) return result;
  // This relies on the scrambling of a byte not depending on its place in a body: a window starts
  // wherever a body was not held, and unscrambling it once has to serve every body found in it
  // later.
  if (unscramble) scrambleBytes(window.bytes.get(), wanted);
  window.filled = wanted;
  out = window.bytes.get();
  return DosResult::Ok;
}

// Points `out` at the `count` bytes at `position`, read ahead.
inline DosResult readAhead(File& file, ReadAhead& windows, std::uint64_t fileSize,
                           std::uint64_t position, std::size_t count, bool unscramble,
                           const std::uint8_t*& out) {
  out = windows.held(position, count);
  if (out != nullptr) return DosResult::Ok;
  return refillWindow(file, windows, fileSize, position, count, unscramble, out);
}

// Hands over the description first, then the cookies in index order. A problem with a single
// cookie only changes the exit code and reading goes on; a failed read or a cut file ends it with
// NotSoundExitCode, when the cookies before that point have already been visited.
int readDatafile(std::string_view name, const CollectionVisitor& visitor) {
  File file;
  std::uint64_t size = 0;
  CookieHeader header;
  if (!openDatafileHeader(name, file, size, header)) return NotSoundExitCode;
  int exitCode = SoundExitCode;
  if (visitor.description) {
    // Text carries the description only up to a Ctrl-Z or line end in it.
    const std::string damage = visitor.judgeTrip ? descriptionDamage(header) : std::string();
    if (!damage.empty()) {
      reportProblem(name, damage + ": only what stands before it is written; see tincookie check");
      exitCode = NotSoundExitCode;
    }
    visitor.description(damage.empty() ? header.description.view() : descriptionTextPart(header));
  }
  std::uint64_t cookiesRead = 0;
  const DosResult result = forEachDatafileCookie(
      file, size, header,
      [&](std::uint64_t number, std::uint32_t offset, std::string_view text) {
        const std::optional<CookieProblem> problem = cookieProblem(header, number, offset, text);
        // Without judgeTrip, a cookie whose text a trip would change passes unreported, and only
        // an offset inside the header or index counts. With it, damage leaves the cookie out,
        // while a milder change is reported and the cookie is still handed over.
        if (problem && (visitor.judgeTrip || liesInsideIndex(header, offset))) {
          exitCode = NotSoundExitCode;
          if (problem->damage) {
            reportProblem(name, problem->text + ": left out; see tincookie check");
            if (visitor.leftOut) visitor.leftOut();
            return;
          }
          reportProblem(name, problem->text + ": it changes when this text is baked");
        }
        visitor.cookie({text});
      },
      &cookiesRead);
  if (result != DosResult::Ok) {
    reportProblem(name, "cannot read: " + describeFailure(result));
    return NotSoundExitCode;
  }
  // The walk stopped at the first cookie whose entry or body reaches beyond the end. If that is
  // the seventh of ten, cookiesRead is 6 and the message says 6 of 10. Cookies left out for damage
  // count as read.
  if (cookiesRead < header.cookieCount) {
    reportProblem(name, "cut short: " + std::to_string(cookiesRead) + " of " +
                            std::to_string(header.cookieCount) +
                            " cookies read; see tincookie check");
    return NotSoundExitCode;
  }
  return exitCode;
}

}  // namespace

// Fills the caller's one `cookie` anew for each cookie, so `take` must copy what it wants to keep.
// False means that the file could not be opened or read, which is already reported; a `take` that
// returns false ends the walk early, and the result is still true.
bool forEachTextCookie(std::string_view name, CookieText& cookie,
                       const std::function<bool(const CookieText& cookie)>& take,
                       Description* description) {
  CookieTextReader reader;
  if (const DosResult opened = openReader(reader, name); opened != DosResult::Ok) {
    reportProblem(name, openFailure(name, opened));
    return false;
  }
  for (;;) {
    const ReadOutcome outcome = readCookie(reader, cookie);
    if (outcome == ReadOutcome::EndOfInput) break;
    if (outcome == ReadOutcome::ReadFailed) {
      reportProblem(name, "cannot read: " + describeFailure(reader.failure));
      (void)closeReader(reader);
      return false;
    }
    if (!take(cookie)) break;
  }
  // Copied after the loop because a later description line replaces an earlier one. When `take`
  // stopped the walk, it reflects only what was read up to then.
  if (description != nullptr) *description = reader.description;
  (void)closeReader(reader);
  return true;
}

namespace {

int readTextFile(std::string_view name, const CollectionVisitor& visitor) {
  auto cookie = std::make_unique<CookieText>();
  if (visitor.description) {
    // A first pass only finds the description: the last description line counts.
    Description description;
    if (!forEachTextCookie(
            name, *cookie, [](const CookieText&) { return true; }, &description)) {
      return NotSoundExitCode;
    }
    visitor.description(description.view());
  }
  int exitCode = SoundExitCode;
  const bool read = forEachTextCookie(name, *cookie, [&](const CookieText& text) {
    // An oversized cookie does not end the pass: it is reported at its first line, told to
    // leftOut, and the cookies behind it are still visited.
    if (isCut(text)) {
      reportProblemAt(name, text.firstLine,
                      "cookie of " + std::to_string(text.length) +
                          " bytes left out: TinFill refuses cookies over 65535 bytes");
      exitCode = NotSoundExitCode;
      if (visitor.leftOut) visitor.leftOut();
    } else {
      visitor.cookie({std::string_view(reinterpret_cast<const char*>(text.bytes.data()),
                                       static_cast<std::size_t>(text.length))});
    }
    return true;
  });
  return read ? exitCode : NotSoundExitCode;
}

// A fortune file has no description.
int readFortuneFile(std::string_view name, const CollectionVisitor& visitor) {
  FortuneSource source;
  if (!openFortuneSource(name, source)) return NotSoundExitCode;
  // Called with an empty description rather than skipped, so that a visitor asking for one gets
  // its call before the first cookie, as with the other kinds.
  if (visitor.description) visitor.description({});
  const bool read = forEachFortuneCookie(name, source, [&](const std::string& cookie) {
    visitor.cookie({cookie, '\n'});
    return true;
  });
  return read ? SoundExitCode : NotSoundExitCode;
}

}  // namespace

// Numbers the cookies from 1. `cutAt` also chooses what a body beyond the end does: if given, the
// walk stops there and it receives the count of cookies before; if null, that body is skipped and
// only a missing index entry ends the walk. Both return Ok, so a caller that must know of a cut
// has to pass `cutAt`. The body points into a window that later reads may refill: copy it to keep
// it.
DosResult forEachDatafileCookie(File& file, std::uint64_t size, const CookieHeader& header,
                                const std::function<void(std::uint64_t number, std::uint32_t offset,
                                                         std::string_view body)>& visit,
                                std::uint64_t* cutAt) {
  const Layout layout = layoutOf(header);
  const std::size_t entrySize = indexEntrySize(layout);
  ReadAhead indexWindow(1, WindowSize);
  ReadAhead dataWindows(DataWindows, WindowSize);
  if (cutAt != nullptr) *cutAt = header.cookieCount;
  for (std::uint32_t number = 0; number < header.cookieCount; ++number) {
    const std::uint64_t entryAt = indexEntryPosition(layout, number);
    std::uint32_t offset = 0;
    std::size_t length = 0;
    // An entry beyond the end leaves offset and length at 0. The test below asks about the entry's
    // position again, so these zeros are never taken for a real cookie.
    if (entryAt + entrySize <= size) {
      const std::uint8_t* entry = nullptr;
      const DosResult result = readAhead(file, indexWindow, size, entryAt, entrySize, false, entry);
      if (result != DosResult::Ok) return result;
      const IndexEntry decoded = decodeIndexEntryOf(layout, entry);
      offset = decoded.offset;
      length = decoded.length;
    }
    const std::uint64_t bodyAt = cookieBodyPosition(header, offset);
    if (entryAt + entrySize > size || bodyAt + length > size) {
      // Every later entry lies beyond the end too.
      if (cutAt == nullptr && entryAt + entrySize > size) return DosResult::Ok;
      if (cutAt == nullptr) continue;
      *cutAt = number;
      return DosResult::Ok;
    }
    const std::uint8_t* bytes = nullptr;
    const DosResult result = readAhead(file, dataWindows, size, bodyAt, length, true, bytes);
    if (result != DosResult::Ok) return result;
    visit(number + 1, offset, std::string_view(reinterpret_cast<const char*>(bytes), length));
  }
  return DosResult::Ok;
}

int readCollection(std::string_view name, const CollectionVisitor& visitor) {
  const KindOfCollection kind = collectionKind(name);
  switch (kind.kind) {
    case CollectionKind::Datafile:
      return readDatafile(name, visitor);
    case CollectionKind::Fortune:
      return readFortuneFile(name, visitor);
    case CollectionKind::Refused:
      reportProblem(name, kind.refusal);
      return NotSoundExitCode;
    case CollectionKind::CookieText:
      break;
  }
  return readTextFile(name, visitor);
}

}  // namespace tin::inspector
