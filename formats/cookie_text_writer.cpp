/*
 * Formats descriptions and cookies as CR LF lines in the writer's output buffer. startWriter must
 * come first, and finishWriter last, since bytes may still be waiting in the buffer until it
 * flushes them.
 */
#include <string_view>

#include "formats/cookie_exchange.h"
#include "formats/cookie_text.h"

namespace tin {
namespace {

// An array without a terminating zero, so sizeof gives exactly the two bytes to write.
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
  // Each '|' becomes a line end, in one pass into the output buffer.
  writeCookieText(writer, cookieText.view());
}

DosResult finishWriter(CookieTextWriter& writer) {
  return flushOutput(writer.output) ? DosResult::Ok : outputFailure(writer.output);
}

}  // namespace tin
