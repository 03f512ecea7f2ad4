// check against what the real programs do, on generated inputs (a seeded
// generator: the same cases on every run). For cookie text files: check finds
// nothing but advice exactly when TinFill, then tincookie text, gives back the
// file's description and cookies line for line as its author meant them. For
// damaged datafiles of both layouts: where check finds nothing, text then
// TinFill gives back the same cookies; where it names a cookie, they differ.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formats/coding.h"
#include "support/current_datafile.h"
#include "support/legacy_datafile.h"
#include "tincookie_test_support.h"

namespace tin::testing {
namespace {

using Lines = std::vector<std::string>;

struct Collection {
  Lines descriptions;  // every description line, without its '%'
  std::vector<Lines> cookies;
  bool operator==(const Collection&) const = default;
};

// What the author of a text file meant: any line end of the host (and CR CR
// LF, a conversion made twice, as one), a byte-order mark and a last Ctrl-Z
// that are no text, lines of blanks that separate like empty ones (but the one
// blank that import keeps an empty line in a cookie with), lines whole, and a
// '%' line behind a cookie that a cookie line follows as that cookie's start.
Collection intended(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  if (!text.empty() && text.back() == '\x1a') text.pop_back();
  Lines lines;
  std::string line;
  bool open = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c != '\r' && c != '\n') {
      line += c;
      open = true;
      continue;
    }
    if (c == '\r' && text.compare(at + 1, 2, "\r\n") == 0) {
      at += 2;
    } else if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      at += 1;
    }
    lines.push_back(line);
    line.clear();
    open = false;
  }
  if (open) lines.push_back(line);
  const auto empty = [](const std::string& l) {
    return l.empty() || (l != " " && l.find_first_not_of(" \t") == std::string::npos);
  };
  Collection collection;
  bool inCookie = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (empty(l)) {
      inCookie = false;
      continue;
    }
    if (!inCookie && l[0] == '%') {
      const bool startsCookie = !collection.cookies.empty() && i + 1 < lines.size() &&
                                !lines[i + 1].empty() && lines[i + 1][0] != '%';
      if (!startsCookie) {
        collection.descriptions.push_back(l.substr(1));
        continue;
      }
    }
    if (!inCookie) collection.cookies.emplace_back();
    collection.cookies.back().push_back(l);
    inCookie = true;
  }
  return collection;
}

// What tincookie text wrote: "%" + description, then cookies of CR LF lines.
Collection printed(const std::string& text) {
  Collection collection;
  std::size_t at = 0;
  bool first = true;
  bool inCookie = false;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    if (first) {
      collection.descriptions.push_back(line.substr(1));
      first = false;
    } else if (line.empty()) {
      inCookie = false;
    } else {
      if (!inCookie) collection.cookies.emplace_back();
      collection.cookies.back().push_back(line);
      inCookie = true;
    }
  }
  return collection;
}

// A lone empty description line and none at all store the same.
bool sameCollection(Collection a, Collection b) {
  for (Collection* c : {&a, &b}) {
    if (c->descriptions == Lines{""}) c->descriptions.clear();
  }
  return a == b;
}

std::string escaped(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c >= 127 || c == '\\' || c == '"') {
      const char* hex = "0123456789abcdef";
      out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Texts drawn from pieces that hit every hazard of the reading rules.
std::string drawText(std::mt19937& random) {
  static const std::vector<std::string> pieces = {"A",
                                                  "bc",
                                                  "Kettle",
                                                  " ",
                                                  "\t",
                                                  "|",
                                                  "%",
                                                  "%d",
                                                  "\r",
                                                  "\n",
                                                  "\r\n",
                                                  "\r\n",
                                                  "\r\n",
                                                  "\r\r\n",
                                                  "\x1a",
                                                  std::string(1, '\0'),
                                                  "\xe9",
                                                  std::string(254, 'x'),
                                                  std::string(255, 'y'),
                                                  std::string(256, 'z'),
                                                  "\r\n\r\n",
                                                  "\n\n"};
  std::string text;
  if (random() % 10 == 0) text += "\xEF\xBB\xBF";
  const std::size_t count = random() % 16;
  for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
  return text;
}

// Findings that tell of no change, only of a file of another kind.
bool isAdvice(const std::string& line) {
  return line.find("binary data (a NUL byte)") != std::string::npos ||
         line.find("holding only '%' inside cookies") != std::string::npos ||
         line.find("no cookie at all") != std::string::npos;
}

// The findings of one check run over many files, by file name.
std::map<std::string, Lines> findingsByFile(const std::string& err) {
  std::map<std::string, Lines> findings;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    findings[line.substr(0, line.find(':'))].push_back(line);
  }
  return findings;
}

class CheckProperty : public TincookieTest {
 protected:
  ProgramRun runIn(const char* program, const std::vector<std::string>& arguments) {
    ProgramOptions options;
    options.workingDirectory = dir.path();
    options.outputIsData = true;
    return runProgram(program, arguments, options);
  }
};

// Cases the generator once found, kept whatever it draws now.
const std::vector<std::string> FoundTexts = {
    "A\r\r\n",                 // a doubled line end that splits nothing
    "A\r\n\r\n%d\r\n \t\r\n",  // a '%' line behind a cookie, then blanks
    "%d\r\r\nA\r\n",           // a doubled line end behind the description
    "%",                       // a lone empty description
    "A\r\n\r\n%B\r\r\nC\n",    // a doubled line end behind a '%' line behind a cookie
};

TEST_F(CheckProperty, CheckFindsNothingExactlyWhenTheTextComesBack) {
  std::mt19937 random(20261217);
  std::vector<std::string> texts = FoundTexts;
  while (texts.size() < 1500) texts.push_back(drawText(random));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    names.push_back("t" + std::to_string(i));
    writeFileText(dir.file(names.back() + ".dat"), texts[i]);
  }
  std::vector<std::string> checkArguments{"check"};
  for (const std::string& name : names) checkArguments.push_back(name + ".dat");
  const auto findings = findingsByFile(runIn(TINCOOKIE_PATH, checkArguments).err);
  runIn(TINFILL_PATH, names);  // each name in turn; a refused collection bakes nothing

  int mismatches = 0;
  for (std::size_t i = 0; i < texts.size() && mismatches < 10; ++i) {
    Lines changes;
    if (const auto found = findings.find(names[i] + ".dat"); found != findings.end()) {
      for (const std::string& line : found->second) {
        if (!isAdvice(line)) changes.push_back(line);
      }
    }
    bool same = false;
    std::string upper = names[i];
    upper[0] = 'T';
    if (fileExists(dir.file(upper + ".TIN"))) {
      const ProgramRun text = runIn(TINCOOKIE_PATH, {"text", upper + ".TIN"});
      same = text.exitCode == 0 && sameCollection(printed(text.out), intended(texts[i]));
    }
    if (same != changes.empty()) {
      ++mismatches;
      ADD_FAILURE() << "\"" << escaped(texts[i]) << "\": "
                    << (same ? "comes back, but check finds:\n" + ::testing::PrintToString(changes)
                             : "does not come back, and check finds nothing");
    }
  }
}

// The cookies of a datafile as lines, read leniently; false where the header
// or index does not let every cookie be read whole.
bool cookiesOf(const Bytes& file, Collection& collection) {
  if (file.size() < HeaderSize) return false;
  EncodedHeader headerBytes{};
  std::copy_n(file.begin(), HeaderSize, headerBytes.begin());
  const CookieHeader header = decodeHeader(headerBytes);
  const Layout layout = layoutOf(header);
  const std::size_t entrySize = layout == Layout::Current ? IndexEntrySize : LegacyIndexEntrySize;
  collection = {};
  if (!header.description.view().empty()) {
    collection.descriptions.emplace_back(header.description.view());
  }
  for (std::uint32_t i = 0; i < header.cookieCount; ++i) {
    const std::uint64_t at = indexEntryPosition(layout, i);
    if (at + entrySize > file.size()) return false;
    const std::uint32_t offset = decodeU32(file.data() + at);
    const std::size_t length =
        layout == Layout::Current ? decodeU16(file.data() + at + 4) : file[at + 4];
    const std::uint64_t body = std::uint64_t{header.dataOffset} + offset;
    if (body + length > file.size()) return false;
    std::string text(file.begin() + static_cast<std::ptrdiff_t>(body),
                     file.begin() + static_cast<std::ptrdiff_t>(body + length));
    for (char& c : text) c = static_cast<char>(c ^ ScrambleKey);
    if (!text.empty() && text.back() == '|') text.pop_back();
    Lines lines;
    std::size_t from = 0;
    for (std::size_t bar; (bar = text.find('|', from)) != std::string::npos; from = bar + 1) {
      lines.push_back(text.substr(from, bar - from));
    }
    lines.push_back(text.substr(from));
    collection.cookies.push_back(lines);
  }
  return true;
}

// A datafile of either layout, damaged the ways files are: a byte changed,
// the file cut, an offset or the dataOffset moved.
Bytes drawDatafile(std::mt19937& random, const Bytes& current) {
  Bytes file;
  if (random() % 2 == 0) {
    LegacyDatafile legacy;
    legacy.description = "Old";
    static const std::vector<std::string> cookies = {
        "A|", "Two|lines|", "no end", "%first|", "|lead|", "A||B|", "", std::string(255, 'q')};
    for (std::size_t n = random() % 5; n > 0; --n) {
      legacy.cookies.push_back(cookies[random() % cookies.size()]);
    }
    legacy.gapBeforeData = random() % 3;
    file = encodeLegacyDatafile(legacy);
  } else {
    file = current;
  }
  switch (random() % 5) {
    case 0:  // a byte of the data area changed
      if (file.size() > 120) file[100 + random() % (file.size() - 100)] ^= 1u << (random() % 8);
      break;
    case 1:
      file.resize(random() % file.size());
      break;
    case 2:  // the dataOffset moved, perhaps to 0
      encodeU32(file.data() + 79, random() % 2 == 0 ? 0 : random() % 120);
      break;
    case 3:  // an entry's offset moved
      if (file.size() > 90) file[83 + random() % 5] = static_cast<std::uint8_t>(random());
      break;
    default:
      break;  // whole
  }
  return file;
}

TEST_F(CheckProperty, WhereCheckFindsNothingADatafileComesBackThroughText) {
  const Bytes current = bake("%Sayings\r\n\r\nA kettle\r\nwatched\r\n\r\nShort.\r\n\r\nBread\r\n");
  std::mt19937 random(17122026);
  std::vector<Bytes> files;
  while (files.size() < 400) files.push_back(drawDatafile(random, current));
  std::vector<std::string> checkArguments{"check"};
  for (std::size_t i = 0; i < files.size(); ++i) {
    writeFileBytes(dir.file("d" + std::to_string(i) + ".tin"), files[i]);
    checkArguments.push_back("d" + std::to_string(i) + ".tin");
  }
  const auto findings = findingsByFile(runIn(TINCOOKIE_PATH, checkArguments).err);

  int mismatches = 0;
  for (std::size_t i = 0; i < files.size() && mismatches < 10; ++i) {
    const std::string name = "d" + std::to_string(i);
    const auto found = findings.find(name + ".tin");
    const bool whole = found == findings.end();
    bool namesACookie = false;
    if (!whole) {
      for (const std::string& line : found->second) {
        namesACookie |= line.find(": cookie ") != std::string::npos &&
                        (line.find(" holds ") != std::string::npos ||
                         line.find(" lies inside") != std::string::npos);
      }
    }
    Collection original;
    bool same = cookiesOf(files[i], original);
    const ProgramRun text = runIn(TINCOOKIE_PATH, {"text", name + ".tin"});
    same = same && text.exitCode == 0;
    if (same) {
      writeFileText(dir.file(name + ".dat"), text.out);
      same = runIn(TINFILL_PATH, {name}).exitCode == 0;
      Collection back;
      // The name found ignoring case: the baked datafile replaces the damaged one.
      const std::optional<Bytes> baked = readFileBytes(dir.file(name + ".tin"));
      same = same && baked && cookiesOf(*baked, back) && back == original;
    }
    if ((whole && !same) || (namesACookie && same)) {
      ++mismatches;
      ADD_FAILURE() << name
                    << (whole ? ": check finds nothing, but the cookies do not come back"
                              : ": check names a cookie that comes back")
                    << "\n"
                    << (whole ? "" : ::testing::PrintToString(found->second));
    }
  }
}

}  // namespace
}  // namespace tin::testing
