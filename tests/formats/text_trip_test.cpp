/*
 * Holds the one-pass tripChange against a slower rule that searches the text once per kind of
 * change. A table of named texts pins both judges to fixed answers, and seeded random texts then
 * compare the two with each other, so the reference is only as good as the table that checks it.
 * The last test makes sure that the judge stops at the end of its view.
 */
#include "formats/text_trip.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tin {
namespace {

// The rule as plain searches, one change at a time in their order: what the
// one-pass tripChange must agree with on every text.
TripChange referenceTripChange(std::string_view text) {
  // The order of the returns is the ranking: a text with several changes reports the first one
  // found here, so moving a check changes answers.
  if (text.find('\x1a') != std::string_view::npos) return TripChange::EndOfText;
  if (text.find_first_of("\r\n") != std::string_view::npos) return TripChange::LineEnd;
  std::string_view lines = text;
  // One trailing separator only ends the last line, so it is taken off before looking for empty
  // lines. "one|two|" is judged as "one|two".
  if (!lines.empty() && lines.back() == '|') lines.remove_suffix(1);
  // The test for no text comes first because front() needs at least one character. "||" is "|" by
  // now and counts as an empty line by its leading separator.
  if (lines.empty() || lines.front() == '|' || lines.find("||") != std::string_view::npos) {
    return TripChange::EmptyLine;
  }
  // A separator still at the end means that the text ended in two: "one||" has become "one|".
  if (lines.back() == '|') return TripChange::EmptyLastLine;
  // Walks the whole text again, with its trailing separator, and returns at the first line that is
  // too long or full, so those two kinds rank by position and not by kind.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t separator = text.find('|', at);
    const std::size_t end = separator == std::string_view::npos ? text.size() : separator;
    if (end - at > 255) return TripChange::LongLine;
    // A full line matters only when something follows its separator. 255 characters and "|" give
    // end + 1 = 256, the size of the text, and pass; with "b|" behind them the size is 258 and the
    // line counts as joined.
    if (end - at == 255 && end + 1 < text.size()) return TripChange::FullLineJoined;
    at = end + 1;
  }
  // front() is valid here, as an empty text has already returned EmptyLine.
  if (text.front() == '%') return TripChange::PercentFirst;
  return TripChange::None;
}

std::string repeat(std::size_t count, char c = 'x') { return std::string(count, c); }

// The name appears in the failure message, since the texts themselves can be hundreds of
// characters long.
struct TripCase {
  std::string name;
  std::string text;
  TripChange change;
};

TEST(TripChange, JudgesEachKindOfText) {
  const std::vector<TripCase> cases = {
      {"ordinary", "one|two|", TripChange::None},
      {"no trailing separator", "one|two", TripChange::None},
      {"empty text", "", TripChange::EmptyLine},
      {"separator only", "|", TripChange::EmptyLine},
      {"leading separator", "|one|", TripChange::EmptyLine},
      {"two separators inside", "one||two|", TripChange::EmptyLine},
      // Written as "one", an empty line and the cookie's end, which read back as "one|".
      {"two separators at the end", "one||", TripChange::EmptyLastLine},
      {"two separators ending a long text", repeat(300) + "|a||", TripChange::EmptyLastLine},
      {"two separators behind a full line", repeat(255) + "||", TripChange::EmptyLastLine},
      {"an empty line inside outranks the last", "a||b||", TripChange::EmptyLine},
      {"two separators at the end outrank a long line", repeat(256) + "||",
       TripChange::EmptyLastLine},
      {"doubled separators across a chunk edge", repeat(15) + "||x|", TripChange::EmptyLine},
      {"Ctrl-Z outranks a line end", "a\rb\x1a|", TripChange::EndOfText},
      {"CR in the last chunk's tail", repeat(40) + "|a\r", TripChange::LineEnd},
      {"LF", "a\nb|", TripChange::LineEnd},
      // The one-pass judge once stopped at the empty line and missed these.
      {"Ctrl-Z in a chunk behind an empty line", "gg|" + repeat(16) + "||" + repeat(20) + "\x1a|",
       TripChange::EndOfText},
      {"LF in a chunk behind a long line", repeat(300) + "|" + repeat(20) + "\n",
       TripChange::LineEnd},
      {"empty line outranks a long line before it", repeat(300) + "|a||b|", TripChange::EmptyLine},
      {"line of 256", repeat(256) + "|", TripChange::LongLine},
      {"last line of 256 without separator", "a|" + repeat(256), TripChange::LongLine},
      {"line of 255 ending the text", repeat(255) + "|", TripChange::None},
      {"line of 255 without separator", repeat(255), TripChange::None},
      {"line of 255 that a line joins", repeat(255) + "|b|", TripChange::FullLineJoined},
      {"first of long and full lines counts", repeat(255) + "|" + repeat(256) + "|",
       TripChange::FullLineJoined},
      {"long before full", repeat(256) + "|" + repeat(255) + "|b", TripChange::LongLine},
      {"percent first", "%a|b|", TripChange::PercentFirst},
      {"long line outranks percent", "%" + repeat(256), TripChange::LongLine},
      {"percent on a later line", "a|%b|", TripChange::None},
  };
  for (const TripCase& c : cases) {
    EXPECT_EQ(tripChange(c.text), c.change) << c.name;
    // Checking the reference on the same table keeps a mistake in it from passing as the truth in
    // the generated comparison.
    EXPECT_EQ(referenceTripChange(c.text), c.change) << c.name << " (reference)";
  }
}

// Texts built from lines whose lengths sit at the chunk edges and the line
// capacity, rich in separators, '%' and now and then a CR, LF or Ctrl-Z.
std::string generatedText(std::mt19937& random) {
  static const std::size_t lengths[] = {0, 1, 2, 14, 15, 16, 17, 31, 32, 33, 254, 255, 256, 257};
  // Gives a number from 0 to count - 1. The count must not be 0, as count - 1 would wrap to the
  // largest value.
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  std::string text;
  const std::size_t lines = pick(6);
  for (std::size_t i = 0; i < lines; ++i) {
    // One line in four gets any length from 0 to 299, the others one from the list; a length of 0
    // produces leading or doubled separators.
    const std::size_t length = pick(4) == 0 ? pick(300) : lengths[pick(std::size(lengths))];
    std::string line = repeat(length, static_cast<char>('a' + pick(26)));
    if (!line.empty() && pick(4) == 0) line[0] = '%';
    text += line;
    // Lines are always separated from each other, but the last one gets its separator only about
    // half the time, so both endings occur.
    if (i + 1 < lines || pick(2) == 0) text += '|';
  }
  static const char rare[] = {'\r', '\n', '\x1a', '|', '%'};
  // At most two bytes are replaced in place, which keeps the text's length. The check for an empty
  // text protects pick from a count of 0.
  for (std::size_t n = pick(3); n > 0 && !text.empty(); --n) {
    if (pick(3) == 0) text[pick(text.size())] = rare[pick(std::size(rare))];
  }
  return text;
}

TEST(TripChange, AgreesWithThePlainRuleOnGeneratedTexts) {
  // The fixed seed repeats the same texts from run to run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(20261217);
  for (int i = 0; i < 200000; ++i) {
    const std::string text = generatedText(random);
    ASSERT_EQ(tripChange(text), referenceTripChange(text))
        << "text of " << text.size() << " bytes: " << text;
  }
}

TEST(TripChange, ReadsNoByteBehindTheText) {
  // The text ends 3 bytes into a chunk; the bytes behind it would make an empty line.
  const std::string buffer = repeat(19) + "||";
  // The view covers only the 19 letters. Reading on to the two separators in the buffer would give
  // EmptyLastLine instead.
  EXPECT_EQ(tripChange(std::string_view(buffer).substr(0, 19)), TripChange::None);
}

}  // namespace
}  // namespace tin
