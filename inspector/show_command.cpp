// show: one cookie. From a datafile it reads the header, one index entry and
// one body, however large the file is; from a cookie text file it reads the
// cookies up to the one asked for.
#include <memory>
#include <optional>
#include <string>

#include "formats/coding.h"
#include "formats/cookie_exchange.h"
#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "formats/datafile_check.h"
#include "inspector/collection_reading.h"
#include "inspector/collection_sources.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/tincookie_run.h"
#include "platform/console.h"

namespace tin::inspector {
namespace {

int noSuchCookie(std::string_view name, std::uint64_t number, std::uint64_t count) {
  if (count == 0) {
    reportProblem(name, "holds no cookies");
  } else {
    reportProblem(name, "holds " + std::to_string(count) + (count == 1 ? " cookie" : " cookies") +
                            ": there is no cookie " + std::to_string(number));
  }
  return NotSoundExitCode;
}

// `which`: the file and number go to standard error first, as a line of their own.
int showText(std::string_view name, std::uint64_t number, bool which, std::string_view cookieText) {
  if (which) showFailure(std::string(name) + ":" + std::to_string(number));
  StandardOutput out;
  if (!startStandardOutput(out)) return NotSoundExitCode;
  writeShownCookie(out.output, cookieText);
  return finishStandardOutput(out, SoundExitCode);
}

int showFromDatafile(std::string_view name, std::optional<std::uint64_t> number, std::uint64_t seed,
                     bool which) {
  File file;
  std::uint64_t size = 0;
  CookieHeader header;
  if (!openDatafileHeader(name, file, size, header)) return NotSoundExitCode;
  DosResult result = DosResult::Ok;
  const std::uint64_t count = header.cookieCount;
  if (count == 0) return noSuchCookie(name, number.value_or(1), count);
  const std::uint64_t wanted = number.value_or(drawNumber(seed, count));
  if (wanted < 1 || wanted > count) return noSuchCookie(name, wanted, count);

  const Layout layout = layoutOf(header);
  const std::size_t entrySize = layout == Layout::Current ? IndexEntrySize : LegacyIndexEntrySize;
  const std::uint64_t entryAt = indexEntryPosition(layout, static_cast<std::uint32_t>(wanted - 1));
  EncodedIndexEntry entryBytes{};
  if (entryAt + entrySize > size) {
    reportProblem(name, "cut short: the index entry of cookie " + std::to_string(wanted) +
                            " lies beyond the end; see tincookie check");
    return NotSoundExitCode;
  }
  result = readExactly(file, entryAt, entryBytes.data(), entrySize);
  if (result != DosResult::Ok) {
    reportProblem(name, "cannot read: " + describeFailure(result));
    return NotSoundExitCode;
  }
  const std::uint32_t offset = decodeU32(entryBytes.data());
  if (liesInsideIndex(header, offset)) {
    reportProblem(name, "cookie " + std::to_string(wanted) +
                            " lies inside its header or index; see tincookie check");
    return NotSoundExitCode;
  }
  const std::size_t length =
      layout == Layout::Current ? decodeU16(entryBytes.data() + 4) : entryBytes[4];
  const std::uint64_t bodyAt = cookieBodyPosition(header, offset);
  if (bodyAt + length > size) {
    reportProblem(name, "cut short: the body of cookie " + std::to_string(wanted) +
                            " lies beyond the end; see tincookie check");
    return NotSoundExitCode;
  }
  std::string body(length, '\0');
  result = readExactly(file, bodyAt, body.data(), length);
  if (result != DosResult::Ok) {
    reportProblem(name, "cannot read: " + describeFailure(result));
    return NotSoundExitCode;
  }
  scrambleBytes(reinterpret_cast<std::uint8_t*>(body.data()), body.size());
  return showText(name, wanted, which, body);
}

// Counts the cookies, or finds cookie `number` (counting stops there).
int readTextCookie(std::string_view name, std::uint64_t number, CookieText& cookie,
                   std::uint64_t& count, bool& found) {
  CookieTextReader reader;
  const DosResult opened = openReader(reader, name);
  if (opened != DosResult::Ok) {
    reportProblem(name, openFailure(name, opened));
    return NotSoundExitCode;
  }
  count = 0;
  found = false;
  for (;;) {
    const ReadOutcome outcome = readCookie(reader, cookie);
    if (outcome == ReadOutcome::EndOfInput) break;
    if (outcome == ReadOutcome::ReadFailed) {
      reportProblem(name, "cannot read: " + describeFailure(reader.failure));
      (void)closeReader(reader);
      return NotSoundExitCode;
    }
    if (++count == number) {
      found = true;
      break;
    }
  }
  (void)closeReader(reader);
  return SoundExitCode;
}

int showFromTextFile(std::string_view name, std::optional<std::uint64_t> number, std::uint64_t seed,
                     bool which) {
  auto cookie = std::make_unique<CookieText>();
  std::uint64_t count = 0;
  bool found = false;
  std::uint64_t wanted = number.value_or(0);
  if (!number) {
    // A draw needs the count first.
    if (readTextCookie(name, 0, *cookie, count, found) != SoundExitCode) return NotSoundExitCode;
    if (count == 0) return noSuchCookie(name, 1, 0);
    wanted = drawNumber(seed, count);
  }
  if (wanted == 0) {
    if (readTextCookie(name, 0, *cookie, count, found) != SoundExitCode) return NotSoundExitCode;
    return noSuchCookie(name, 0, count);
  }
  if (readTextCookie(name, wanted, *cookie, count, found) != SoundExitCode) return NotSoundExitCode;
  if (!found) return noSuchCookie(name, wanted, count);
  if (isCut(*cookie)) {
    reportProblemAt(name, cookie->firstLine,
                    "cookie of " + std::to_string(cookie->length) +
                        " bytes: TinFill refuses cookies over 65535 bytes");
    return NotSoundExitCode;
  }
  return showText(name, wanted, which,
                  std::string_view(reinterpret_cast<const char*>(cookie->bytes.data()),
                                   static_cast<std::size_t>(cookie->length)));
}

}  // namespace

int showCookie(std::string_view name, std::optional<std::uint64_t> number, std::uint64_t seed,
               bool which) {
  return namesDatafile(name) ? showFromDatafile(name, number, seed, which)
                             : showFromTextFile(name, number, seed, which);
}

}  // namespace tin::inspector
