// The engine against the C library's regcomp and regexec on generated
// patterns of both grammars and generated texts (seeded: the same cases on
// every run). The engine matches a text of several lines line by line, so the
// reference is regexec on each line of it. glibc's regexec errs on some
// bounded repetitions of a group that holds a word anchor ("^(.?\\<A){0,2}c"
// matches "BAc", where its own expansion "^(.?\\<A)?(.?\\<A)?c" does not); where
// the two disagree, grep, whose matcher is another, has the last word.
#include <gtest/gtest.h>
#include <regex.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "pattern/text_pattern.h"

namespace tin {
namespace {

// Alternatives, branch, piece and atom call one another in the nesting order of the grammar, and
// atom goes back to alternatives for a group. The generator belongs to the caller, who also draws
// the texts from it, so adding, removing or reordering a single draw changes every later case of
// the run.
class PatternMaker {
 public:
  PatternMaker(std::mt19937& random, bool basic) : random_(random), basic_(basic) {}

  std::string alternatives(int depth) {
    std::string pattern = branch(depth);
    // Up to two more branches, each with a chance of one in three; the first miss ends the loop.
    for (int n = pick(3); n > 0 && pick(3) == 0; --n)
      pattern += (basic_ ? "\\|" : "|") + branch(depth);
    return pattern;
  }

 private:
  std::mt19937& random_;
  bool basic_;

  // Gives 0 to n - 1, so n must be positive. A plain remainder keeps the cases the same under
  // every standard library, which a standard distribution would not.
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  std::string branch(int depth) {
    // Zero pieces are allowed, so empty alternatives, empty groups and a wholly empty pattern
    // occur too.
    const int pieces = pick(5);
    std::string pattern;
    // A basic expression knows '^' and '$' as anchors only at its ends.
    if (pick(6) == 0) pattern += '^';
    for (int i = 0; i < pieces; ++i) pattern += piece(depth);
    if (pick(6) == 0) pattern += '$';
    return pattern;
  }

  std::string piece(int depth) {
    static const char* const Anchors[] = {"\\b", "\\B", "\\<", "\\>"};
    // An anchor returns before a repetition can be added, so none is ever repeated.
    if (pick(8) == 0) {
      if (!basic_ && pick(3) == 0) return pick(2) == 0 ? "^" : "$";
      return Anchors[pick(4)];
    }
    std::string pattern = atom(depth);
    // After the two-letter atom "ab" the repetition binds to the b alone: "ab*" matches "abb", not
    // "abab" as a whole.
    if (pick(3) == 0) pattern += repetition();
    return pattern;
  }

  std::string atom(int depth) {
    static const char* const Atoms[] = {"a",           "b",
                                        "c",           "A",
                                        "B",           " ",
                                        "_",           "-",
                                        ".",           "\\w",
                                        "\\W",         "\\s",
                                        "[ab]",        "[^ab]",
                                        "[a-c]",       "[A-C_]",
                                        "[[:upper:]]", "[^[:alpha:]]",
                                        "[]a]",        "[[:space:]-]",
                                        "\\.",         "ab",
                                        "[[:punct:]]", "x"};
    // Groups open at depths 0 and 1 only, which ends the recursion: they nest at most two deep.
    if (depth < 2 && pick(5) == 0) {
      return (basic_ ? "\\(" : "(") + alternatives(depth + 1) + (basic_ ? "\\)" : ")");
    }
    return Atoms[pick(static_cast<int>(std::size(Atoms)))];
  }

  std::string repetition() {
    const std::string open = basic_ ? "\\{" : "{";
    const std::string close = basic_ ? "\\}" : "}";
    // The lower bound is 0 to 2 and the upper 2 or 3, so an interval never runs backwards. Both
    // are drawn even where the chosen form uses neither.
    const std::string least = std::to_string(pick(3));
    const std::string most = std::to_string(pick(2) + 2);
    switch (pick(7)) {
      case 0:
        return "*";
      case 1:
        return basic_ ? "\\+" : "+";
      case 2:
        return basic_ ? "\\?" : "?";
      case 3:
        return open + least + close;
      case 4:
        return open + least + "," + close;
      case 5:
        return open + "," + most + close;
      default:
        return open + least + "," + most + close;
    }
  }
};

// Whether grep (C locale) finds the pattern on some line of `text`.
bool grepMatches(const std::string& pattern, bool basic, bool ignoreCase, const std::string& text) {
  // mkstemp writes the real name over the X's, so this has to be a writable array.
  char name[] = "/tmp/tin-pattern-XXXXXX";
  const int descriptor = mkstemp(name);
  EXPECT_GE(descriptor, 0);
  EXPECT_EQ(write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(descriptor);
  std::vector<const char*> words = {"grep", "-q", basic ? "-G" : "-E"};
  if (ignoreCase) words.push_back("-i");
  // With -e a pattern that starts with '-' is not taken for an option. The null pointer ends the
  // list for execvp.
  words.insert(words.end(), {"-e", pattern.c_str(), name, nullptr});
  const pid_t child = fork();
  if (child == 0) {
    setenv("LC_ALL", "C", 1);
    execvp("grep", const_cast<char* const*>(words.data()));
    // Reached only if grep could not be started; _exit leaves the test program's buffered output
    // and exit handlers alone. The status 127 then fails the expectation below.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  unlink(name);
  // grep exits with 0 for a match and 1 for none; anything higher is an error, not an answer.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "grep: " << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string makeText(std::mt19937& random) {
  static const char Letters[] = "aabbcAB _-.x!\n";
  std::string text(random() % 16, ' ');
  // The repeated a and b come up twice as often as the rest. Subtracting 1 keeps out the
  // terminating NUL, which would cut a line short in regexec.
  for (char& c : text) c = Letters[random() % (sizeof Letters - 1)];
  return text;
}

TEST(TextPatternAgainstRegcomp, GeneratedPatternsMatchWhatTheCLibraryMatches) {
  std::mt19937 random(26);
  int compared = 0;
  int settledByGrep = 0;
  for (int round = 0; round < 4000; ++round) {
    // Since 2 and 5 share no factor, both grammars are run with and without case: round 0 is
    // extended and round 5 basic, both ignoring case.
    const bool basic = round % 2 == 1;
    const bool ignoreCase = round % 5 == 0;
    PatternMaker maker(random, basic);
    const std::string pattern = maker.alternatives(0);
    regex_t reference;
    const int flags =
        REG_NOSUB | REG_NEWLINE | (basic ? 0 : REG_EXTENDED) | (ignoreCase ? REG_ICASE : 0);
    const bool referenceCompiled = regcomp(&reference, pattern.c_str(), flags) == 0;
    TextPattern compiled;
    const std::optional<std::string> error = compilePattern(
        pattern, basic ? PatternGrammar::Basic : PatternGrammar::Extended, ignoreCase, compiled);
    // Rejected patterns count as well: both sides must refuse the same ones.
    ASSERT_EQ(!error, referenceCompiled)
        << ::testing::PrintToString(pattern) << (basic ? " (basic)" : "") << ": "
        << error.value_or("compiled");
    if (!referenceCompiled) continue;
    for (int t = 0; t < 25; ++t) {
      const std::string text = makeText(random);
      bool expected = false;
      std::size_t start = 0;
      for (;;) {
        // Without a further newline the end is the text's size, so "ab\n" gives the lines "ab" and
        // "", and an empty text one empty line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        expected = expected || regexec(&reference, line.c_str(), 0, nullptr, 0) == 0;
        if (end == text.size()) break;
        start = end + 1;
      }
      const bool matched = patternMatches(compiled, text);
      if (matched != expected) {
        // grep's answer replaces the reference, so the engine still fails if grep sides with
        // regexec.
        expected = grepMatches(pattern, basic, ignoreCase, text);
        ++settledByGrep;
      }
      ASSERT_EQ(matched, expected)
          << ::testing::PrintToString(pattern) << (basic ? " (basic)" : "")
          << (ignoreCase ? " -i" : "") << " on " << ::testing::PrintToString(text);
      ++compared;
    }
    regfree(&reference);
  }
  // Of at most 4000 * 25 = 100000 texts more than half must be compared, so the test cannot pass
  // by having most patterns refused.
  EXPECT_GT(compared, 50000);
  std::cout << compared << " texts compared, " << settledByGrep << " settled by grep\n";
}

}  // namespace
}  // namespace tin
