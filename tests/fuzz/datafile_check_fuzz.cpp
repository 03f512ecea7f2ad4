// Any bytes as a cookie datafile FUN.TIN. The pure check gets the header and
// the index in tight heap copies, in pieces whose sizes the input picks, so
// that a read past what it was given is an ASan finding; its verdict must be
// the plain model's below of header and index. Then the real tincookie checks,
// shows and prints the file in-process: it must end, check's exit code must
// agree with the model of the whole file (header, index and every body judged
// for a trip through text), and a whole file prints whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/coding.h"
#include "formats/datafile.h"
#include "formats/datafile_check.h"
#include "fuzz_support.h"
#include "inspector/tincookie_run.h"

namespace {

using namespace tin;
using namespace tin::inspector;
using namespace tin::fuzzing;

std::uint32_t u32At(std::string_view file, std::uint64_t at) {
  return decodeU32(reinterpret_cast<const std::uint8_t*>(file.data()) + at);
}

// A cookie that comes back other than it is from a trip through text, by the
// rules written out plainly: a Ctrl-Z, CR or LF anywhere; an empty line (no
// text, a leading separator or two in a row; one trailing separator makes no
// line, two end the text with an empty line that goes); a line over 255
// characters, or of 255 with more text behind it; a first line beginning with '%'.
bool bodyChangesInText(std::string body) {
  scrambleBytes(reinterpret_cast<std::uint8_t*>(body.data()), body.size());
  if (body.find_first_of(std::string_view("\x1a\r\n", 3)) != std::string::npos) return true;
  std::string_view lines = body;
  if (!lines.empty() && lines.back() == '|') lines.remove_suffix(1);
  if (lines.empty() || lines.front() == '|' || lines.find("||") != std::string_view::npos ||
      lines.back() == '|') {
    return true;
  }
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at <= body.size(); ++at) {
    if (at < body.size() && body[at] != '|') continue;
    const std::size_t length = at - lineStart;
    if (length > 255 || (length == 255 && at + 1 < body.size())) return true;
    lineStart = at + 1;
  }
  return body.front() == '%';
}

// Whole by the format's rules, header and index only, written out plainly.
bool modelIndexWhole(std::string_view file) {
  if (file.size() < HeaderSize) return false;
  const auto byte = [&](std::uint64_t at) { return static_cast<std::uint8_t>(file[at]); };
  const bool current = byte(33) == CurrentVersion;
  if (byte(34) > 40) return false;
  // Text cannot carry a description that holds a Ctrl-Z or a line end.
  if (file.substr(35, byte(34)).find_first_of(std::string_view("\x1a\r\n", 3)) !=
      std::string_view::npos) {
    return false;
  }
  const std::uint64_t count = u32At(file, 75);
  const std::uint64_t dataOffset = u32At(file, 79);
  if (dataOffset == 0 || dataOffset > file.size()) return false;
  if (current) {
    if (byte(0) != 32 || file.substr(1, 32) != DatafileTitle) return false;
    if (dataOffset != 83 + 6 * (count + 1)) return false;
    std::uint64_t next = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t at = 83 + 6 * i;
      if (u32At(file, at) != next) return false;
      next += decodeU16(reinterpret_cast<const std::uint8_t*>(file.data()) + at + 4);
    }
    const std::string_view trailing = file.substr(83 + 6 * count, 6);
    if (trailing != std::string_view("\0\0\0\0\0\0", 6)) return false;
    return dataOffset + next == file.size();
  }
  // The index must lie in the file; dataOffset may lie inside it.
  if (83 + 5 * count > file.size()) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = 83 + 5 * i;
    if (dataOffset + u32At(file, at) + byte(at + 4) > file.size()) return false;
  }
  return true;
}

// Whole as check must now find it: header and index, then every body lies
// behind the index and comes back unchanged through text.
bool modelSaysWhole(std::string_view file) {
  if (!modelIndexWhole(file)) return false;
  const bool current = static_cast<std::uint8_t>(file[33]) == CurrentVersion;
  const std::uint64_t count = u32At(file, 75);
  const std::uint64_t dataOffset = u32At(file, 79);
  const std::uint64_t indexEnd = current ? 83 + 6 * (count + 1) : 83 + 5 * count;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = current ? 83 + 6 * i : 83 + 5 * i;
    const std::uint64_t bodyAt = dataOffset + u32At(file, at);
    const std::uint64_t length =
        current ? decodeU16(reinterpret_cast<const std::uint8_t*>(file.data()) + at + 4)
                : static_cast<std::uint8_t>(file[at + 4]);
    if (bodyAt < indexEnd) return false;
    if (bodyChangesInText(std::string(file.substr(bodyAt, length)))) return false;
  }
  return true;
}

bool pureCheckSaysWhole(std::string_view file, InputCursor& pieces) {
  const std::size_t headerCount = std::min(file.size(), HeaderSize);
  const auto header = std::make_unique<std::uint8_t[]>(headerCount + 1);
  std::copy_n(file.data(), headerCount, header.get());
  DatafileCheck check;
  startDatafileCheck(check, header.get(), headerCount, file.size());
  const std::size_t entrySize =
      check.layout == Layout::Current ? IndexEntrySize : LegacyIndexEntrySize;
  std::uint64_t left = indexBytesWanted(check);
  require(HeaderSize + left <= file.size() || left == 0,
          "the check wants index bytes beyond the file");
  std::uint64_t at = HeaderSize;
  while (left > 0) {
    const std::size_t entries = 1 + takeByte(pieces) % 8;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, entries * entrySize));
    std::vector<std::uint8_t> piece(file.begin() + static_cast<std::ptrdiff_t>(at),
                                    file.begin() + static_cast<std::ptrdiff_t>(at + count));
    checkIndexBytes(check, piece.data(), piece.size());
    at += count;
    left -= count;
  }
  finishDatafileCheck(check);
  return check.problems.empty();
}

int runCommand(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  std::string program = "tincookie";
  argv.push_back(program.data());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return runTincookie(static_cast<int>(argv.size() - 1), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  silenceStandardStreams(argc, argv);
  return 0;
}

// The first byte picks the pieces' sizes; the rest is the datafile.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputCursor input{data, size};
  const std::uint8_t pieceSeed = takeByte(input);
  const std::string_view file = takeBytes(input, input.left);
  InputCursor pieces{&pieceSeed, 1};

  require(pureCheckSaysWhole(file, pieces) == modelIndexWhole(file),
          "the check and the model disagree");
  const bool whole = modelSaysWhole(file);

  static const std::string path = scratchFile("FUN.TIN");
  writeWholeFile(path, file);
  const int checked = runCommand({"check", path});
  require(checked == (whole ? SoundExitCode : NotSoundExitCode), "check's exit code is wrong");
  const int shown = runCommand({"show", "--seed", "7", path});
  require(shown == SoundExitCode || shown == NotSoundExitCode, "show ended badly");
  const int printed = runCommand({"text", path});
  require(!whole || printed == SoundExitCode, "a whole file does not print");
  require(readWholeFile(path) == file, "the datafile changed");
  return 0;
}
