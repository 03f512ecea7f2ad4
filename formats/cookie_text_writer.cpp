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

DosResult create(CookieTextWriter& writer, std::string_view path) {
  const DosResult result = createFile(path, writer.file);
  if (result != DosResult::Ok) return result;
  attachOutput(writer.output, writer.file, TextBufferSize, 0);
  return DosResult::Ok;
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

DosResult close(CookieTextWriter& writer) {
  flushOutput(writer.output);
  const DosResult closed = closeFile(writer.file);
  if (writer.output.failed) return writer.output.failure;
  return closed;
}

}  // namespace tin
