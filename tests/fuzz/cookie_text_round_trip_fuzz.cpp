// A description and cookie texts made from the input go through nextToken, the
// writer and the reader. nextToken must cut exactly one token and one delimiter
// off its source; the writer must write exactly the file the format describes;
// and the reader must give back what that file reads as, which is the
// round trip: texts ending in '|' with no "||", no leading '|', no CR, LF or
// Ctrl-Z and no leading '%' come back unchanged; a missing trailing '|' is
// added (except for 255 characters without any '|'); "||" splits a cookie;
// empty ones vanish; a first line beginning with '%' becomes the description.
//
// Input: a length byte and the description; a length byte and the delimiters
// for nextToken (up to 255, so the cut at 40 is tried); then cookie texts, each
// a length byte and its bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cookie_text_model.h"
#include "formats/cookie_text.h"
#include "fuzz_support.h"

namespace {

using namespace tin;
using namespace tin::fuzzing;

bool stopsScan(char c, std::string_view delimiters) {
  return delimiters.substr(0, DelimiterCapacity).find(upperCaseAscii(c)) != std::string_view::npos;
}

void checkNextToken(std::string_view text, std::string_view delimiters) {
  CookieLine source;
  assignText(source, text);
  std::string rest(text);
  // Each call removes at least one character, so this ends.
  for (std::size_t calls = 0; calls <= text.size(); ++calls) {
    const CookieLine token = nextToken(source, delimiters);
    const std::string_view cut = token.view();
    require(std::string_view(rest).starts_with(cut), "nextToken returns other characters");
    for (const char c : cut) require(!stopsScan(c, delimiters), "a token holds a delimiter");
    std::string expectedRest;
    if (cut.size() < rest.size()) {
      require(stopsScan(rest[cut.size()], delimiters), "a token stops before a non-delimiter");
      expectedRest = rest.substr(cut.size() + 1);
    }
    require(source.view() == expectedRest, "nextToken leaves the wrong source behind");
    rest = expectedRest;
    if (rest.empty()) break;
  }
  require(rest.empty(), "nextToken does not use its source up");
  const CookieLine last = nextToken(source, delimiters);
  require(last.length == 0 && source.length == 0, "nextToken on an empty source");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputCursor input{data, size};
  Description description;
  assignText(description, takeBytes(input, takeByte(input)));
  const std::string_view delimiters = takeBytes(input, takeByte(input));
  std::vector<std::string> texts;
  while (input.left > 0) texts.emplace_back(takeBytes(input, takeByte(input)));

  for (const std::string& text : texts) checkNextToken(text, delimiters);

  static const std::string path = scratchFile("ROUND.Dat");
  File file;
  require(succeeded(createWorkFile(path, file)), "the writer cannot create the file");
  CookieTextWriter writer;
  startWriter(writer, file);
  writeDescription(writer, description);
  for (const std::string& text : texts) {
    CookieLine line;
    assignText(line, text);
    writeCookie(writer, line);
  }
  require(succeeded(finishWriter(writer)), "the writer cannot write the file");
  require(succeeded(closeFile(file)), "the writer's file cannot be closed");

  const std::string expectedFile = modelWrittenFile(description.view(), texts);
  require(readWholeFile(path) == expectedFile, "the writer writes other bytes");

  // Every cookie read back takes at least one written line.
  const CookieReading actual = readWithReader(path, expectedFile.size());
  requireSameReading(modelReading(expectedFile), actual);

  // The plain cases come back as they went in.
  bool plain = true;
  for (const std::string& text : texts) {
    const bool fullLine = text.size() == LineCapacity && text.find('|') == std::string::npos;
    plain = plain && (text.ends_with('|') || fullLine) && !text.starts_with('|') &&
            !text.starts_with('%') && text.find("||") == std::string::npos &&
            text.find_first_of("\r\n\x1a") == std::string::npos;
  }
  // An LF ends a line as a CR does, so a description holding one loses its end.
  plain = plain && description.view().find_first_of("\r\n\x1a") == std::string_view::npos;
  if (plain) {
    require(actual.cookies == texts, "plain cookie texts do not come back unchanged");
    require(actual.description == description.view(), "the description does not come back");
  }
  return 0;
}
