// The text check fed in pieces of every size finds the same, and the
// collection limit, which takes a file of more than 2 GB to reach.
#include "formats/text_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tin {
namespace {

std::vector<std::string> findingsOf(const std::string& text, std::size_t piece) {
  TextCheck check;
  for (std::size_t at = 0; at < text.size() && !check.ended; at += piece) {
    checkTextBytes(check, reinterpret_cast<const std::uint8_t*>(text.data()) + at,
                   std::min(piece, text.size() - at));
  }
  finishTextCheck(check, text.size());
  std::vector<std::string> lines;
  for (const TextFinding& finding : check.findings) {
    lines.push_back(std::to_string(finding.line) + ": " + finding.message);
  }
  lines.push_back(std::to_string(check.cookies) + " cookies, \"" + check.description + "\"");
  return lines;
}

TEST(TextCheck, FindsTheSameWhateverTheSizeOfThePieces) {
  const std::string text = "\xEF\xBB\xBF%Desc\r\nA\nB\r\r\n\r\n" + std::string(300, 'L') +
                           "\r\nx|y\r\n%\r\n\r\n%" + std::string(45, 'd') + "\r\n\r\nend\r\x1a" +
                           "tail";
  const std::vector<std::string> whole = findingsOf(text, text.size());
  EXPECT_EQ(whole.size(), 8u) << ::testing::PrintToString(whole);
  for (std::size_t piece = 1; piece < 12; ++piece) {
    EXPECT_EQ(findingsOf(text, piece), whole) << piece;
  }
}

// Texts drawn from the lines and line ends that change what the check finds.
std::string drawText(std::mt19937& random) {
  static const std::vector<std::string> pieces = {"A",
                                                  "word",
                                                  std::string(254, 'x'),
                                                  std::string(255, 'y'),
                                                  std::string(256, 'z'),
                                                  "%",
                                                  "%d",
                                                  " ",
                                                  " \t",
                                                  "a|b",
                                                  std::string(1, '\0'),
                                                  "\x1a",
                                                  "\xEF\xBB\xBF",
                                                  "\r\n",
                                                  "\r\n",
                                                  "\n",
                                                  "\n",
                                                  "\r",
                                                  "\r\r\n",
                                                  "\r\n\r\n",
                                                  "\n\n"};
  std::string text;
  const std::size_t count = random() % 40;
  for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
  // Now and then a cookie too long to bake, made of lines that are otherwise plain.
  if (random() % 50 == 0) {
    for (int i = 0; i < 260; ++i) text += std::string(254, 'c') + "\r\n";
  }
  return text;
}

// Fed a byte at a time, no line lies whole in a piece and every byte takes the
// long way; fed whole, most lines take the short one. Both must find the same.
TEST(TextCheck, FindsTheSameOnGeneratedTextsFedWholeOrByTheByte) {
  std::mt19937 random(20261217);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = drawText(random);
    const std::vector<std::string> whole = findingsOf(text, text.size() + 1);
    ASSERT_EQ(findingsOf(text, 1), whole) << ::testing::PrintToString(text);
    ASSERT_EQ(findingsOf(text, 61), whole) << ::testing::PrintToString(text);
  }
}

TEST(TextCheck, FindsTheCookieThatTakesTheDatafileBeyondItsLimit) {
  // 32,765 cookies of 65,535 bytes fit in 2 GiB - 1 with their index; one more does not.
  std::string cookie;
  for (int i = 0; i < 257; ++i) cookie += std::string(254, 'c') + "\r\n";
  cookie += "\r\n";
  TextCheck check;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(cookie.data());
  std::uint64_t size = 0;
  for (int i = 0; i < 32768; ++i) {
    checkTextBytes(check, bytes, cookie.size());
    size += cookie.size();
  }
  finishTextCheck(check, size);
  ASSERT_EQ(check.findings.size(), 1u);
  EXPECT_EQ(check.findings[0].problem, TextProblem::CollectionTooLarge);
  EXPECT_EQ(check.findings[0].line, 32765u * 258 + 1);
  EXPECT_EQ(check.cookies, 32768u);
}

}  // namespace
}  // namespace tin
