#include "formats/cookie_exchange.h"

namespace tin {
namespace {

constexpr char CrLf[] = {'\r', '\n'};
constexpr char Lf = '\n';

// Calls `take` with each line of the cookie text; an empty text is one empty line.
template <typename Take>
void forEachLine(std::string_view rest, Take take) {
  do {
    const std::size_t separator = rest.find(LineSeparator);
    take(rest.substr(0, separator));
    rest.remove_prefix(separator == std::string_view::npos ? rest.size() : separator + 1);
  } while (!rest.empty());
}

}  // namespace

void writeCookieText(CookieTextWriter& writer, std::string_view cookieText) {
  forEachLine(cookieText, [&](std::string_view line) {
    appendOutput(writer.output, line.data(), line.size());
    appendOutput(writer.output, CrLf, sizeof CrLf);
  });
  appendOutput(writer.output, CrLf, sizeof CrLf);
}

void writeCookieLines(CookieTextWriter& writer, const std::string_view* lines, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    appendOutput(writer.output, lines[i].data(), lines[i].size());
    appendOutput(writer.output, CrLf, sizeof CrLf);
  }
  appendOutput(writer.output, CrLf, sizeof CrLf);
}

void writeShownCookie(BufferedOutput& output, std::string_view cookieText) {
  // "A|" is the one line A: a trailing separator ends the last line.
  if (!cookieText.empty() && cookieText.back() == LineSeparator) cookieText.remove_suffix(1);
  forEachLine(cookieText, [&](std::string_view line) {
    appendOutput(output, line.data(), line.size());
    appendOutput(output, &Lf, 1);
  });
}

bool holdsPercentLine(std::string_view cookieText) {
  if (!cookieText.empty() && cookieText.back() == LineSeparator) cookieText.remove_suffix(1);
  bool found = false;
  forEachLine(cookieText, [&](std::string_view line) { found |= line == "%"; });
  return found;
}

void writeFortuneCookie(BufferedOutput& output, std::string_view cookieText) {
  writeShownCookie(output, cookieText);
  appendOutput(output, "%\n", 2);
}

}  // namespace tin
