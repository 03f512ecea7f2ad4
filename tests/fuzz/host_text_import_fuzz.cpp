// Any bytes as a host text file, brought in as by tincookie import with the
// separator the first byte picks, and written with the cookie text writer.
// The cookie text reader must read back exactly the cookies a plain model of
// the import keeps (and no description), and the model must leave out as
// many cookies as the import does: a cookie the format cannot hold or one
// holding a line of only '%'; in paragraphs, the '%' lines in front of the
// first cookie are the description, not a cookie.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cookie_text_model.h"
#include "formats/cookie_exchange.h"
#include "formats/cookie_text.h"
#include "formats/host_text_import.h"
#include "fuzz_support.h"
#include "platform/file.h"

namespace {

using namespace tin;
using namespace tin::fuzzing;

// The whole input imported at once: the lines of each cookie kept (as
// HostTextImport::keep gives them) and the cookies left out.
struct ImportedText {
  std::vector<std::string> cookies;
  std::vector<LeftOutCookie> leftOut;
};

ImportedText importHostText(std::string_view bytes, CookieSeparator separator) {
  bool fortune = separator == CookieSeparator::Percent;
  if (separator == CookieSeparator::Decide) {
    PercentLineSearch search;
    searchPercentLine(search, bytes);
    finishPercentLineSearch(search);
    fortune = search.found;
  }
  ImportedText text;
  HostTextImport importer;
  importer.fortune = fortune;
  importer.skipsDescription = !fortune;
  importer.keep = [&](std::string_view cookieLines, std::uint64_t) {
    text.cookies.emplace_back(cookieLines);
  };
  importer.leaveOut = [&](const LeftOutCookie& cookie) { text.leftOut.push_back(cookie); };
  importHostBytes(importer, bytes);
  finishHostImport(importer);
  return text;
}

struct ModelImport {
  std::vector<std::string> texts;  // the kept cookies' cookie texts
  std::size_t leftOut = 0;
};

bool holdable(const std::vector<std::string>& lines) {
  if (lines.front()[0] == '%') return false;
  // Exported, a line of only '%' would split the cookie in two.
  if (std::find(lines.begin(), lines.end(), "%") != lines.end()) return false;
  std::size_t length = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() > 255 || (line.size() == 255 && i + 1 < lines.size())) return false;
    if (line.find_first_of(std::string_view("\r\x1a|", 3)) != std::string::npos) return false;
    // An empty line inside the cookie is kept as a blank.
    const std::size_t kept = line.empty() ? 1 : line.size();
    length += kept + (kept < 255 ? 1 : 0);
  }
  return length <= 65535;
}

ModelImport modelImport(std::string_view bytes, int mode) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') {
      line += bytes[i];
      if (i + 1 < bytes.size()) continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  const bool fortune =
      mode == 1 || (mode == 0 && std::find(lines.begin(), lines.end(), "%") != lines.end());
  if (!fortune) {
    // Paragraphs: empty and '%' lines in front of the first cookie are the
    // description, as TinFill reads them; the written file has none.
    std::size_t first = 0;
    while (first < lines.size() && (lines[first].empty() || lines[first][0] == '%')) ++first;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  }
  ModelImport model;
  std::vector<std::vector<std::string>> groups(1);
  for (const std::string& each : lines) {
    if (fortune ? each == "%" : each.empty()) {
      groups.emplace_back();
    } else {
      groups.back().push_back(each);
    }
  }
  for (std::vector<std::string>& group : groups) {
    while (!group.empty() && group.front().empty()) group.erase(group.begin());
    while (!group.empty() && group.back().empty()) group.pop_back();
    if (group.empty()) continue;
    if (!holdable(group)) {
      ++model.leftOut;
      continue;
    }
    std::string text;
    for (const std::string& kept : group) {
      text += kept.empty() ? " " : kept;
      if (kept.size() < 255) text += '|';
    }
    model.texts.push_back(text);
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputCursor input{data, size};
  const int mode = takeByte(input) % 3;
  const std::string bytes(takeBytes(input, input.left));
  const CookieSeparator separator = mode == 1   ? CookieSeparator::Percent
                                    : mode == 2 ? CookieSeparator::EmptyLines
                                                : CookieSeparator::Decide;
  const ImportedText text = importHostText(bytes, separator);

  static const std::string path = scratchFile("IMPORTED.DAT");
  {
    File file;
    require(succeeded(createWorkFile(path, file)), "cannot create the scratch file");
    CookieTextWriter writer;
    startWriter(writer, file);
    writeDescription(writer, {});
    for (const std::string& lines : text.cookies) writeCookieLines(writer, lines);
    require(succeeded(finishWriter(writer)), "cannot write the scratch file");
    require(succeeded(closeFile(file)), "cannot close the scratch file");
  }
  const ModelImport model = modelImport(bytes, mode);
  require(text.leftOut.size() == model.leftOut, "a different number of cookies left out");
  const CookieReading reading = readWithReader(path, text.cookies.size() + 1);
  require(!reading.readFailed, "the written file cannot be read");
  require(reading.description.empty(), "the written file has a description");
  require(reading.cookies == model.texts, "the written file reads as other cookies");
  return 0;
}
