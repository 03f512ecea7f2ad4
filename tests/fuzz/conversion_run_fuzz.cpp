// Any bytes as an earlier-layout datafile OLD.TIN, converted in-process by the
// real conversion run. The run must end, leave the datafile as it was, and
// write exactly the text file that the bytes call for: the description and
// every cookie. A file shorter than its header, a current-layout file, a
// file whose index or a body reaches past its end and a damaged file (a body
// that text could not carry back) are refused with exit code 1 and no text
// file is made. What the reader then gets back from the text file is held
// against the model of the round trip too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion_run.h"
#include "cookie_text_model.h"
#include "formats/datafile.h"
#include "fuzz_support.h"

namespace {

using namespace tin;
using namespace tin::converter;
using namespace tin::fuzzing;

struct ExpectedRun {
  bool refused = false;
  bool cutShort = false;
  bool damaged = false;
  std::string description;
  std::vector<std::string> cookies;
};

// A body that the text file cannot carry back, by the rules written out
// plainly: a Ctrl-Z, CR or LF anywhere, or an empty line (no text, a leading
// separator or two in a row; one trailing separator makes no line).
bool bodyIsDamaged(std::string_view body) {
  if (body.find_first_of(std::string_view("\x1a\r\n", 3)) != std::string_view::npos) return true;
  if (!body.empty() && body.back() == '|') body.remove_suffix(1);
  return body.empty() || body.front() == '|' || body.find("||") != std::string_view::npos;
}

ExpectedRun expectedRun(std::string_view file) {
  ExpectedRun expected;
  EncodedHeader headerBytes{};
  file.copy(reinterpret_cast<char*>(headerBytes.data()), headerBytes.size());
  const CookieHeader header = decodeHeader(headerBytes);
  if (file.size() < HeaderSize || layoutOf(header) == Layout::Current) {
    expected.refused = true;
    return expected;
  }
  expected.description = std::string(header.description.view());
  // A description that a text file cannot carry (a Ctrl-Z, CR or LF) is damage.
  if (expected.description.find_first_of(std::string_view("\x1a\r\n", 3)) != std::string::npos) {
    expected.damaged = true;
    return expected;
  }
  for (std::uint64_t number = 0; number < header.cookieCount; ++number) {
    const std::uint64_t entryAt =
        indexEntryPosition(Layout::Earlier, static_cast<std::uint32_t>(number));
    if (entryAt + LegacyIndexEntrySize > file.size()) {
      expected.cutShort = true;
      break;
    }
    EncodedLegacyIndexEntry entryBytes{};
    file.copy(reinterpret_cast<char*>(entryBytes.data()), entryBytes.size(), entryAt);
    const LegacyIndexEntry entry = decodeLegacyIndexEntry(entryBytes);
    const std::uint64_t bodyAt = cookieBodyPosition(header, entry.offset);
    const std::size_t present =
        bodyAt < file.size() ? std::min<std::size_t>(entry.length, file.size() - bodyAt) : 0;
    std::string body(file.substr(bodyAt < file.size() ? bodyAt : file.size(), present));
    scrambleBytes(reinterpret_cast<std::uint8_t*>(body.data()), body.size());
    // A body starting inside the header or index is those bytes, not a cookie.
    const bool insideIndex = bodyAt < HeaderSize + LegacyIndexEntrySize * header.cookieCount;
    if (present == entry.length && (insideIndex || bodyIsDamaged(body))) {
      expected.damaged = true;
      break;
    }
    if (present > 0 || entry.length == 0) expected.cookies.push_back(std::move(body));
    if (present < entry.length) {
      expected.cutShort = true;
      break;
    }
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  silenceStandardStreams(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  static const std::string datafile = scratchFile("OLD.TIN");
  static const std::string textFile = scratchFile("OLD.Dat");
  writeWholeFile(datafile, file);
  removeFile(textFile);

  std::string program = "UNTIN";
  std::string argument = datafile;
  char* arguments[] = {program.data(), argument.data(), nullptr};
  const int exitCode = runConverter(2, arguments);

  require(readWholeFile(datafile) == file, "the run changed the datafile");
  const ExpectedRun expected = expectedRun(file);
  const std::optional<std::string> written = readWholeFile(textFile);
  if (expected.refused || expected.cutShort || expected.damaged) {
    require(exitCode == ConversionFailedExitCode, "a file that is not whole is not refused");
    require(!written, "a refused file still gets a text file");
    return 0;
  }
  require(exitCode == ConvertedExitCode, "the wrong exit code");
  require(written.has_value(), "no text file");
  const std::string expectedFile = modelWrittenFile(expected.description, expected.cookies);
  require(*written == expectedFile, "the text file holds other bytes");

  // Every cookie read back takes at least one line of the file.
  requireSameReading(modelReading(expectedFile), readWithReader(textFile, written->size()));
  return 0;
}
