#include <string_view>

#include "formats/cookie_text.h"

namespace tin {
namespace {

constexpr char LineEnd[] = {'\r', '\n'};

void writeLine(CookieTextWriter& writer, std::string_view text) {
  appendOutput(writer.output, text.data(), text.size());
  appendOutput(writer.output, LineEnd, sizeof LineEnd);
}

}  // namespace

void startWriter(CookieTextWriter& writer, File& file) {
  attachOutput(writer.output, file, TextBufferSize, 0);
}

void writeDescription(CookieTextWriter& writer, const Description& description) {
  appendOutput(writer.output, "%", 1);
  writeLine(writer, description.view());
  writeLine(writer, {});
}

void writeCookie(CookieTextWriter& writer, const CookieLine& cookieText) {
  // The cut nextToken makes with the delimiter "|", without copying the rest of
  // the text for every line: '|' is no letter, so letter case plays no part.
  std::string_view rest = cookieText.view();
  do {
    const std::size_t separator = rest.find(LineSeparator);
    writeLine(writer, rest.substr(0, separator));
    rest.remove_prefix(separator == std::string_view::npos ? rest.size() : separator + 1);
  } while (!rest.empty());
  writeLine(writer, {});
}

DosResult finishWriter(CookieTextWriter& writer) {
  return flushOutput(writer.output) ? DosResult::Ok : writer.output.failure;
}

}  // namespace tin
