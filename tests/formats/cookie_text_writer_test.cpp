#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "formats/cookie_exchange.h"
#include "formats/cookie_text.h"
#include "support/test_files.h"

namespace tin {
namespace {

using testing::readFileText;
using testing::TempDir;
using testing::writeFileText;

CookieLine line(const std::string& text) {
  CookieLine result;
  assignText(result, text);
  return result;
}

struct TokenCase {
  std::string source;
  std::string delimiters;
  std::string token;
  std::string rest;
};

TEST(NextToken, CutsAtTheFirstDelimiter) {
  const std::string full255(255, 'k');
  const std::vector<TokenCase> cases = {
      {"A|B", "|", "A", "B"},
      {"B", "|", "B", ""},
      {"", "|", "", ""},
      {"|A", "|", "", "A"},
      {"A||", "|", "A", "|"},
      {full255, "|", full255, ""},
      {"abxcd", "X", "ab", "cd"},  // an upper-case delimiter stops at either case
      {"abXcd", "X", "ab", "cd"},
      {"abxcd", "x", "abxcd", ""},  // a lower-case one never stops the scan
      {"a1b", "123", "a", "b"},
      // Only the first 40 delimiters count: '|' is the 41st here.
      {"A|B", std::string(40, '#') + "|", "A|B", ""},
      {"A#B", std::string(39, '?') + "#|", "A", "B"},
  };
  for (const TokenCase& c : cases) {
    CookieLine source = line(c.source);
    const CookieLine token = nextToken(source, c.delimiters);
    EXPECT_EQ(token.view(), c.token) << c.source << " / " << c.delimiters;
    EXPECT_EQ(source.view(), c.rest) << c.source << " / " << c.delimiters;
  }
}

// What `write` writes through a writer on a fresh file.
template <typename Write>
std::string writtenBy(Write write) {
  TempDir dir;
  File file;
  writeFileText(dir.file("out.dat"), "");
  EXPECT_EQ(openFile(dir.file("out.dat"), FileAccess::ReadWrite, file), DosResult::Ok);
  CookieTextWriter writer;
  startWriter(writer, file);
  write(writer);
  EXPECT_FALSE(writeFailed(writer));
  EXPECT_EQ(finishWriter(writer), DosResult::Ok);
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  return readFileText(dir.file("out.dat")).value_or("<missing>");
}

std::string written(const std::string& description, const std::vector<std::string>& cookies) {
  return writtenBy([&](CookieTextWriter& writer) {
    Description text;
    assignText(text, description);
    writeDescription(writer, text);
    for (const std::string& cookie : cookies) writeCookie(writer, line(cookie));
  });
}

TEST(CookieTextWriter, WritesCookieTextsAsLines) {
  const std::string full255(255, 'w');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A|B|", "A\r\nB\r\n\r\n"},
      {"A|B", "A\r\nB\r\n\r\n"},
      {"A||B|", "A\r\n\r\nB\r\n\r\n"},
      {"|A|", "\r\nA\r\n\r\n"},
      {"A", "A\r\n\r\n"},
      {"|", "\r\n\r\n"},
      {"", "\r\n\r\n"},
      {full255, full255 + "\r\n\r\n"},
  };
  for (const auto& [cookie, lines] : cases) {
    EXPECT_EQ(written("", {cookie}), "%\r\n\r\n" + lines) << cookie;
  }
}

TEST(CookieTextWriter, WritesTheDescriptionFirst) {
  EXPECT_EQ(written("", {}), "%\r\n\r\n");
  EXPECT_EQ(written("Sayings", {"A|", "B|C|"}), "%Sayings\r\n\r\nA\r\n\r\nB\r\nC\r\n\r\n");
}

TEST(CookieTextWriter, ReportsAWriteThatDidNotLand) {
  TempDir dir;
  File file;
  writeFileText(dir.file("out.dat"), "");
  ASSERT_EQ(openFile(dir.file("out.dat"), FileAccess::ReadWrite, file), DosResult::Ok);
  CookieTextWriter writer;
  startWriter(writer, file);
  writeDescription(writer, {});
  for (int i = 0; i < 2000; ++i) writeCookie(writer, line(std::string(200, 'c') + "|"));
  // The file has been taken away under the writer: every later write fails.
  (void)closeFile(file);
  writeCookie(writer, line("last|"));
  EXPECT_NE(finishWriter(writer), DosResult::Ok);
  EXPECT_TRUE(writeFailed(writer));
}

// Each separator becomes a line end, and a cookie's last line is ended once
// and followed by an empty line: seeded texts of every length around the
// 16-byte steps, and ones too long to be expanded in the buffer at once.
TEST(CookieTextOut, EachSeparatorEndsALine) {
  const auto model = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '|' ? std::string("\r\n") : std::string(1, c);
    if (text.empty() || text.back() != '|') out += "\r\n";
    return out + "\r\n";
  };
  std::mt19937 random(20261217);
  std::vector<std::string> texts = {
      "", "|", "||", "A", "A|", "A|B", std::string(40000, 'w') + "|", std::string(70000, '|')};
  for (std::size_t size = 0; size < 70; ++size) {
    for (int round = 0; round < 4; ++round) {
      std::string text;
      for (std::size_t i = 0; i < size; ++i) text += random() % 5 == 0 ? '|' : 'a';
      texts.push_back(text);
    }
  }
  std::string expected;
  std::vector<std::size_t> ends;  // where each text's lines end in `expected`
  for (const std::string& text : texts) {
    expected += model(text);
    ends.push_back(expected.size());
  }
  const std::string written = writtenBy([&](CookieTextWriter& writer) {
    for (const std::string& text : texts) writeCookieText(writer, text);
  });
  // The first difference and the text it lies in: GoogleTest's diff of two
  // strings this long would outlast the test.
  const auto at = static_cast<std::size_t>(
      std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first -
      written.begin());
  const auto text =
      static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
  EXPECT_TRUE(written == expected)
      << "first difference at byte " << at << ", in text " << text << " of " << texts.size()
      << ": written " << ::testing::PrintToString(written.substr(at, 16)) << ", expected "
      << ::testing::PrintToString(expected.substr(std::min(at, expected.size()), 16));
}

}  // namespace
}  // namespace tin
