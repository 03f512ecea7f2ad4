/*
 * Holds two sides of one comparison, both in the form of a CookieReading. One side computes with
 * plain string operations what a cookie text file reads as, and also which bytes the writer must
 * produce. The other runs the real reader, over a file or over a source that hands out short
 * pieces, through one shared loop that collects cookies until the input ends or fails.
 * requireSameReading then sets the two readings against each other.
 */
#include "cookie_text_model.h"

#include <algorithm>
#include <memory>

#include "formats/cookie_text.h"
#include "fuzz_support.h"

namespace tin::fuzzing {
namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr char CtrlZ = '\x1a';
constexpr std::size_t MaxLine = 255;
constexpr std::size_t MaxDescription = 40;

std::vector<std::string> linesOf(std::string_view bytes) {
  // With no Ctrl-Z, find gives npos and min turns that into the full length.
  bytes = bytes.substr(0, std::min(bytes.find(CtrlZ), bytes.size()));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
    // Only the stored text is cut at 255; the scan goes on from the real line end, so a line of
    // 300 characters loses its last 45 rather than becoming two lines.
    lines.emplace_back(bytes.substr(at, std::min(end - at, MaxLine)));
    at = end;
    if (at < bytes.size()) {
      // CR LF, CR and LF each end a line.
      const bool crLf = bytes[at] == Cr && at + 1 < bytes.size() && bytes[at + 1] == Lf;
      at += crLf ? 2 : 1;
    }
  }
  return lines;
}

}  // namespace

CookieReading modelReading(std::string_view bytes) {
  const std::vector<std::string> lines = linesOf(bytes);
  CookieReading reading;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (line.empty()) {
      ++i;
    } else if (line[0] == '%') {
      // This is reached only where a cookie could start, so a '%' line inside a cookie stays
      // cookie text. A later description line replaces an earlier one.
      reading.description = line.substr(1, MaxDescription);
      ++i;
    } else {
      reading.firstLines.push_back(i + 1);
      std::string text;
      for (; i < lines.size() && !lines[i].empty(); ++i) {
        text += lines[i];
        // A full line gets no separator and runs straight into the next: 255 characters followed
        // by a line "ab" give 255 + 2 + 1 = 258.
        if (lines[i].size() < MaxLine) text += '|';
      }
      reading.cookies.push_back(std::move(text));
    }
  }
  return reading;
}

std::string modelWrittenFile(std::string_view description,
                             const std::vector<std::string>& cookieTexts) {
  std::string file = "%" + std::string(description) + "\r\n\r\n";
  for (const std::string& text : cookieTexts) {
    std::string_view rest = text;
    do {
      const std::size_t bar = std::min(rest.find('|'), rest.size());
      file += rest.substr(0, bar);
      file += "\r\n";
      // The bar goes with its line, so "a|b|" leaves "b|" and then nothing. Without the min, a
      // last line that has no bar would remove one character more than there is.
      rest.remove_prefix(std::min(bar + 1, rest.size()));
    } while (!rest.empty());
    file += "\r\n";
  }
  return file;
}

namespace {

// The cookies and description of a started reader, up to the end.
CookieReading readToTheEnd(CookieTextReader& reader, std::size_t cookieLimit) {
  // Too large for the stack of a fuzzer thread; one is enough.
  static const auto cookie = std::make_unique<CookieText>();
  CookieReading reading;
  for (;;) {
    const ReadOutcome outcome = readCookie(reader, *cookie);
    if (outcome == ReadOutcome::EndOfInput) break;
    if (outcome == ReadOutcome::ReadFailed) {
      reading.readFailed = true;
      break;
    }
    // Checked before the cookie is added, so exactly cookieLimit cookies still pass.
    require(reading.cookies.size() < cookieLimit, "the reader does not come to an end");
    const std::size_t kept = std::min<std::size_t>(cookie->length, cookie->bytes.size());
    std::string text(reinterpret_cast<const char*>(cookie->bytes.data()), kept);
    // Only the lengths beyond the store are unknown bytes; mark them so that a
    // comparison with the model fails on the length, not on garbage.
    text.resize(static_cast<std::size_t>(cookie->length), '\0');
    reading.cookies.push_back(std::move(text));
    reading.firstLines.push_back(cookie->firstLine);
  }
  require(readCookie(reader, *cookie) != ReadOutcome::Cookie,
          "the reader yields a cookie after the end of input");
  // Taken after the last read, because a description line may follow any cookie.
  reading.description = std::string(reader.description.view());
  return reading;
}

}  // namespace

CookieReading readWithReader(const std::string& path, std::size_t cookieLimit) {
  CookieTextReader reader;
  require(succeeded(openReader(reader, path)), "the reader cannot open the file");
  CookieReading reading = readToTheEnd(reader, cookieLimit);
  require(succeeded(closeReader(reader)), "the reader cannot close the file");
  return reading;
}

CookieReading readInPieces(std::string_view bytes, std::size_t cookieLimit) {
  std::size_t at = 0;
  CookieTextReader reader;
  startReader(reader, [&](std::uint8_t* to, std::size_t count, std::size_t& moved) {
    // Each piece as long as the byte in front of it says (1 to 8), so that the
    // fuzzer moves the pieces' edges about with the bytes.
    const std::size_t piece = at == 0 ? 1 : 1 + static_cast<std::uint8_t>(bytes[at - 1]) % 8;
    // Once all bytes are given, this moves 0 and still returns Ok, which is how the source signals
    // its end.
    moved = std::min({count, bytes.size() - at, piece});
    std::copy_n(bytes.data() + at, moved, to);
    at += moved;
    return DosResult::Ok;
  });
  return readToTheEnd(reader, cookieLimit);
}

void requireSameReading(const CookieReading& expected, const CookieReading& actual) {
  require(!actual.readFailed, "the reader reports a read failure on a regular file");
  // The loop below indexes both readings by the same number, so the counts must agree first.
  require(actual.cookies.size() == expected.cookies.size(), "a different number of cookies");
  for (std::size_t i = 0; i < expected.cookies.size(); ++i) {
    const std::string& want = expected.cookies[i];
    const std::string& got = actual.cookies[i];
    require(got.size() == want.size(), "a cookie text of a different length");
    // Past MaxCookieBodySize the real reading holds only filler, so there the length alone is
    // compared.
    const std::size_t stored = std::min(want.size(), std::size_t{MaxCookieBodySize});
    require(
        std::equal(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(stored), got.begin()),
        "a cookie text with different bytes");
    require(actual.firstLines[i] == expected.firstLines[i], "a cookie's first line number differs");
  }
  require(actual.description == expected.description, "a different description");
}

}  // namespace tin::fuzzing
