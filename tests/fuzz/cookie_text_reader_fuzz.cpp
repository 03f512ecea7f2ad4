// Any bytes as a cookie text file: the reader must end, yield no empty cookie,
// keep a description of at most 40 characters, and read exactly what the
// file's rules say (held against the plain model in cookie_text_model.h).
// An input with a CR, LF or Ctrl-Z next to its middle byte is read a second
// time behind one long description line that puts that middle byte at the end
// of the reader's first buffer, so that a line end, a CR LF pair or a Ctrl-Z
// is split between two reads. (Only then: 64 KiB more per input is slow.) Each
// input is also read from a source that gives it in pieces of 1 to 8 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cookie_text_model.h"
#include "formats/cookie_text.h"
#include "fuzz_support.h"

namespace {

using namespace tin::fuzzing;

void checkReading(std::string_view bytes) {
  static const std::string path = scratchFile("COOKIES.DAT");
  writeWholeFile(path, bytes);

  // Every cookie takes at least one byte of the file.
  const CookieReading actual = readWithReader(path, bytes.size() + 1);
  for (const std::string& cookie : actual.cookies) require(!cookie.empty(), "an empty cookie");
  require(actual.description.size() <= 40, "a description of more than 40 characters");

  requireSameReading(modelReading(bytes), actual);
}

bool controlNear(std::string_view bytes, std::size_t at) {
  for (std::size_t i = at > 0 ? at - 1 : 0; i <= at + 1 && i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\x1a') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkReading(bytes);
  requireSameReading(modelReading(bytes), readInPieces(bytes, bytes.size() + 1));
  const std::size_t middle = size > 0 ? (size - 1) / 2 : 0;
  if (controlNear(bytes, middle)) {
    std::string straddling = "%";
    straddling.append(tin::TextBufferSize - middle - 3, 'x');
    straddling += '\r';
    straddling += bytes;
    checkReading(straddling);
  }
  return 0;
}
