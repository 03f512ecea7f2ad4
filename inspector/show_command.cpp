// show: one cookie. From a datafile it reads the header, one index entry and
// one body, however large the file is, and so from a fortune file through
// strfile's index; from a cookie text file (or a fortune file without a usable
// index) it reads the cookies up to the one asked for.
#include <memory>
#include <optional>
#include <string>

#include "formats/coding.h"
#include "formats/cookie_exchange.h"
#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "formats/datafile_check.h"
#include "inspector/collection_kind.h"
#include "inspector/collection_reading.h"
#include "inspector/collection_sources.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/fortune_collection.h"
#include "inspector/tincookie_run.h"
#include "platform/console.h"

namespace tin::inspector {
namespace {

// Prints one cookie, chosen by its number or drawn with the seed. The file's name decides the way:
// a datafile is read by position, from header to index entry to body, while a text file is scanned
// from its start, and scanned twice for a draw. Both ways end in showText, or in noSuchCookie when
// the number is outside 1 to the count. Standard output is started only in showText, so a cookie
// that cannot be read leaves nothing half printed there. Cookie numbers start at 1, index entries
// at 0.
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
int showText(std::string_view name, std::uint64_t number, bool which, std::string_view cookieText,
             char lineEnd = LineSeparator) {
  if (which) showFailure(std::string(name) + ":" + std::to_string(number));
  StandardOutput out;
  if (!startStandardOutput(out)) return NotSoundExitCode;
  writeShownCookie(out.output, cookieText, lineEnd);
  return finishStandardOutput(out, SoundExitCode);
}

int showFromDatafile(std::string_view name, std::optional<std::uint64_t> number, std::uint64_t seed,
                     bool which) {
  File file;
  std::uint64_t size = 0;
  CookieHeader header;
  if (!openDatafileHeader(name, file, size, header)) return NotSoundExitCode;
  const std::uint64_t count = header.cookieCount;
  if (count == 0) return noSuchCookie(name, number.value_or(1), count);
  const std::uint64_t wanted = number.value_or(drawNumber(seed, count));
  if (wanted < 1 || wanted > count) return noSuchCookie(name, wanted, count);

  std::uint32_t offset = 0;
  std::size_t length = 0;
  std::string body;
  std::string problem = readIndexEntryOf(file, size, header, wanted, offset, length);
  if (problem.empty()) problem = readBodyOf(file, header, offset, length, body);
  if (!problem.empty()) {
    reportProblem(name, problem);
    return NotSoundExitCode;
  }
  return showText(name, wanted, which, body);
}

// Counts the cookies, or finds cookie `number` (counting stops there).
int readTextCookie(std::string_view name, std::uint64_t number, CookieText& cookie,
                   std::uint64_t& count, bool& found) {
  count = 0;
  found = false;
  const bool read = forEachTextCookie(name, cookie, [&](const CookieText&) {
    found = ++count == number;
    return !found;
  });
  return read ? SoundExitCode : NotSoundExitCode;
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
    // A typed 0 is no cookie, but to readTextCookie it means counting to the end, which gives the
    // total for the message.
    if (readTextCookie(name, 0, *cookie, count, found) != SoundExitCode) return NotSoundExitCode;
    return noSuchCookie(name, 0, count);
  }
  if (readTextCookie(name, wanted, *cookie, count, found) != SoundExitCode) return NotSoundExitCode;
  // Needed after a draw too: the file is opened a second time and may have become shorter since it
  // was counted.
  if (!found) return noSuchCookie(name, wanted, count);
  // Must stay ahead of showText, whose view takes length as the number of bytes held; a cut cookie
  // is refused rather than shown in part.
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

int showFromFortuneFile(std::string_view name, std::optional<std::uint64_t> number,
                        std::uint64_t seed, bool which) {
  FortuneSource source;
  if (!openFortuneSource(name, source)) return NotSoundExitCode;
  std::uint64_t count = 0;
  std::string cookie;
  if (source.indexed || !number) {
    if (!countFortuneCookies(name, source, count)) return NotSoundExitCode;
    if (count == 0) return noSuchCookie(name, number.value_or(1), 0);
  }
  const std::uint64_t wanted = number ? *number : drawNumber(seed, count);
  if (source.indexed) {
    if (wanted < 1 || wanted > count) return noSuchCookie(name, wanted, count);
    if (const DosResult read = readIndexedFortuneCookie(source, wanted, cookie);
        read != DosResult::Ok) {
      reportProblem(name, "cannot read cookie " + std::to_string(wanted) + ": " +
                              (read == DosResult::GeneralFailure
                                   ? std::string("strfile's index points beyond the file")
                                   : describeFailure(read)));
      return NotSoundExitCode;
    }
  } else {
    if (!findFortuneCookie(name, source, wanted, cookie, count)) return NotSoundExitCode;
    if (wanted < 1 || wanted > count) return noSuchCookie(name, wanted, count);
  }
  return showText(name, wanted, which, cookie, '\n');
}

}  // namespace

int showCookie(std::string_view name, std::optional<std::uint64_t> number, std::uint64_t seed,
               bool which) {
  const KindOfCollection kind = collectionKind(name);
  switch (kind.kind) {
    case CollectionKind::Datafile:
      return showFromDatafile(name, number, seed, which);
    case CollectionKind::Fortune:
      return showFromFortuneFile(name, number, seed, which);
    case CollectionKind::Refused:
      reportProblem(name, kind.refusal);
      return NotSoundExitCode;
    case CollectionKind::CookieText:
      break;
  }
  return showFromTextFile(name, number, seed, which);
}

}  // namespace tin::inspector
