// Reads the command line and hands over to the command. The options are read
// by getopt_long (glibc's, and MinGW-w64's on Windows), so they follow the GNU
// conventions: options before or after the operands, "--length=100" or
// "--length 100", short options together ("-il"), a unique abbreviation of a
// long option, and "--" ending the options.
#include "inspector/tincookie_run.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "inspector/collection_sources.h"
#include "inspector/commands.h"
#include "platform/console.h"
#include "platform/host_help.h"

namespace tin::inspector {
namespace {

constexpr std::string_view VersionLine = "tincookie 1.0 (TinFill 2.1)";
constexpr std::string_view UsageLines[] = {
    "Usage: tincookie check FILE...",
    "       tincookie show [--seed N] [--which] FILE [NUMBER]",
    "       tincookie show [--seed N] [--equal] [--short | --long] [--length N]",
    "                      [--which] [[N%] PATH]...",
    "       tincookie find [-i] [-E | -G | -F] [-l] PATTERN [PATH]...",
    "       tincookie list [--equal] [PATH]...",
    "       tincookie text FILE",
    "       tincookie import [--fortune | --paragraphs] [--description TEXT] [--strict]",
    "                        [-o OUTPUT] FILE",
    "       tincookie export FILE",
    "       tincookie --help | --version",
    "",
    "check   find what baking a cookie text file would lose or change; check that a",
    "        datafile is whole",
    "show    one cookie (1-based NUMBER, or drawn at random from every cookie of every",
    "        PATH; N% before a PATH: its share, the rest by cookie count; --equal: the",
    "        rest in equal shares); --short/--long: only cookies of at most/more than",
    "        --length characters (160); --which: its file and number on standard error",
    "find    every cookie that matches PATTERN (an extended regular expression as",
    "        grep -E reads it; -G a basic one, as grep -G and fortune -m; -F a fixed",
    "        string; -i ignoring case), in the fortune format; -l: FILE:NUMBER: and",
    "        its first line",
    "list    each collection's cookies, share of the draw, layout and description",
    "text    the collection as a cookie text file (CR LF), as UNTIN writes it",
    "import  a text file (fortune format or paragraphs, LF or CR LF; - for standard",
    "        input) as a cookie text file; -o: into OUTPUT, replaced only when whole",
    "export  the collection in the fortune format, for strfile and fortune",
    "",
    "A FILE whose name ends in .TIN (any case) is a cookie datafile, .DAT a cookie text",
    "file; any other a fortune file (cookies between lines of only '%') or, without",
    "such lines, a cookie text file. A PATH may also be a directory: its .TIN and .DAT",
    "files and its fortune files with strfile's index. Without a PATH: the directories",
    "of TINCOOKIE_PATH, else the default ones (see the manual); a bare NAME that is no",
    "file is looked up there. Output goes to standard output. Exit status: 0 success,",
    "1 not there or not sound (find: nothing matched), 2 usage error (find: also a file",
    "that could not be read).",
};
constexpr ManualPage ManualPages[] = {{"tincookie", 1}, {"tincookie", 5}};

// Long options that have no short form take codes above every character.
enum OptionCode : int {
  // 256 is the first value beyond an unsigned char, so these codes cannot meet 'i', 'F' or 'l',
  // nor the 1, '?' and ':' that readArguments tests for. The others count up from it, EqualOption
  // being 257.
  SeedOption = 256,
  EqualOption,
  ShortOption,
  LongOption,
  LengthOption,
  WhichOption,
  FortuneOption,
  ParagraphsOption,
  DescriptionOption,
  StrictOption,
};

// What one command accepts. Since parsing uses a single entry, another command's option counts as
// unknown: "text --seed 1" is a usage error.
struct CommandOptions {
  std::string_view command;
  const char* shortOptions;  // after getopt's "-:" (operands in order, ':' for a missing value)
  // Held without the all-null entry that getopt_long needs at the end; readArguments appends it to
  // a copy.
  std::vector<option> longOptions;
};

const std::vector<CommandOptions>& commandTable() {
  static const std::vector<CommandOptions> table = {
      {"check", "", {}},
      {"show",
       "",
       {{"seed", required_argument, nullptr, SeedOption},
        {"equal", no_argument, nullptr, EqualOption},
        {"short", no_argument, nullptr, ShortOption},
        {"long", no_argument, nullptr, LongOption},
        {"length", required_argument, nullptr, LengthOption},
        {"which", no_argument, nullptr, WhichOption}}},
      {"find",
       "iEGFl",
       {{"ignore-case", no_argument, nullptr, 'i'},
        {"extended-regexp", no_argument, nullptr, 'E'},
        {"basic-regexp", no_argument, nullptr, 'G'},
        {"fixed-strings", no_argument, nullptr, 'F'},
        {"list", no_argument, nullptr, 'l'}}},
      {"list", "", {{"equal", no_argument, nullptr, EqualOption}}},
      {"text", "", {}},
      {"import",
       "o:",
       {{"fortune", no_argument, nullptr, FortuneOption},
        {"paragraphs", no_argument, nullptr, ParagraphsOption},
        {"description", required_argument, nullptr, DescriptionOption},
        {"strict", no_argument, nullptr, StrictOption},
        {"output", required_argument, nullptr, 'o'}}},
      {"export", "", {}},
  };
  return table;
}

struct Arguments {
  std::vector<std::string_view> operands;
  std::optional<std::string_view> seed;
  std::optional<std::string_view> length;
  std::optional<std::string_view> description;
  std::optional<std::string_view> output;
  bool equal = false;
  bool shortOnly = false;
  bool longOnly = false;
  bool which = false;
  bool fortune = false;
  bool paragraphs = false;
  bool strict = false;
  bool ignoreCase = false;
  bool fixedString = false;
  bool extended = false;
  bool basic = false;
  bool listOnly = false;
};

// Returns the exit code so that a caller can report the error and leave in one statement.
int usageError(std::string_view text) {
  showFailure("tincookie: " + std::string(text));
  showFailure("Try 'tincookie --help'.");
  return UsageErrorExitCode;
}

// True for a minus sign followed by digits alone: "-5" passes, while "-", "--5" and "-5x" do not.
bool isNegativeNumber(std::string_view word) {
  return word.size() >= 2 && word[0] == '-' &&
         word.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

// What went wrong with the option in `word`, as a usage error's text.
std::string optionError(const CommandOptions& options, std::string_view word, int code,
                        bool missingValue) {
  std::string name;
  // Goes from the code back to the full name, so an abbreviation is reported in full: "--len"
  // without its value gives "--length needs a value". When no long option has the code, name stays
  // empty.
  for (const option& known : options.longOptions) {
    if (known.val == code) name = std::string("--") + known.name;
  }
  // MinGW-w64's getopt reports a value given to an option that takes none as a
  // missing value; glibc's as an unknown option.
  if (word.starts_with("--") && !name.empty() && word.find('=') != std::string_view::npos) {
    // This has to be decided before missingValue is looked at, or "show --equal=1" could be
    // answered with "--equal needs a value", the opposite of what is wrong.
    return "option '" + name + "' takes no value";
  }
  if (missingValue)
    return (name.empty() ? "-" + std::string(1, static_cast<char>(code)) : name) + " needs a value";
  if (word.starts_with("--")) {
    // Drops the value from the message: "--colour=red" is reported as '--colour'. Without a '=',
    // find returns npos and substr keeps the whole word.
    const std::string_view typed = word.substr(0, word.find('='));
    return "unknown option '" + std::string(typed) + "' for " + std::string(options.command);
  }
  // A cookie number cannot be negative; it is no option either.
  if (options.command == "show" && isNegativeNumber(word)) {
    return "not a cookie number: '" + std::string(word) + "'";
  }
  // Names the character instead of the word, because in a group such as "-ix" only the x is
  // unknown.
  return "unknown option '-" + std::string(1, static_cast<char>(code)) + "' for " +
         std::string(options.command);
}

void takeOption(int code, std::string_view value, Arguments& arguments) {
  switch (code) {
    case SeedOption:
      arguments.seed = value;
      break;
    case LengthOption:
      arguments.length = value;
      break;
    case DescriptionOption:
      arguments.description = value;
      break;
    case EqualOption:
      arguments.equal = true;
      break;
    case ShortOption:
      arguments.shortOnly = true;
      break;
    case LongOption:
      arguments.longOnly = true;
      break;
    case WhichOption:
      arguments.which = true;
      break;
    case FortuneOption:
      arguments.fortune = true;
      break;
    case ParagraphsOption:
      arguments.paragraphs = true;
      break;
    case StrictOption:
      arguments.strict = true;
      break;
    case 'o':
      arguments.output = value;
      break;
    case 'i':
      arguments.ignoreCase = true;
      break;
    case 'F':
      arguments.fixedString = true;
      break;
    case 'E':
      arguments.extended = true;
      break;
    case 'G':
      arguments.basic = true;
      break;
    case 'l':
      arguments.listOnly = true;
      break;
    default:
      break;
  }
}

// Takes the options that the command knows. Returns an error text, or nothing.
std::optional<std::string> readArguments(const CommandOptions& options, int argc, char** argv,
                                         Arguments& arguments) {
  // A copy, because the shared table is const and lacks the closing entry.
  std::vector<option> longOptions = options.longOptions;
  longOptions.push_back(option{nullptr, 0, nullptr, 0});
  const std::string shortOptions = std::string("-:") + options.shortOptions;
  // getopt keeps its place in globals: 0 starts it afresh, for every run in one process.
  optind = 0;
  // Silences getopt's own messages; the text comes from optionError and is printed by usageError.
  opterr = 0;
  // The command's name stands where getopt expects the program's.
  char** words = argv + 1;
  const int count = argc - 1;
  for (;;) {
    // Noted before the call, which may move optind past the word an error has to quote. Ahead of
    // the first call optind is still 0, and parsing starts at words[1], after the command's name.
    const int word = optind == 0 ? 1 : optind;
    const int code = getopt_long(count, words, shortOptions.c_str(), longOptions.data(), nullptr);
    if (code == -1) break;
    // The leading '-' in shortOptions makes getopt return each operand as code 1, with the word in
    // optarg, instead of moving operands behind the options.
    if (code == 1) {
      arguments.operands.emplace_back(optarg);
    } else if (code == '?' || code == ':') {
      const std::string_view typed = word < count ? words[word] : "";
      return optionError(options, typed, optopt, code == ':');
    } else {
      // optarg is null for an option without a value, and a string_view must not be built from a
      // null pointer.
      takeOption(code, optarg != nullptr ? std::string_view(optarg) : std::string_view(),
                 arguments);
    }
  }
  // After "--" the loop stops with words still unread. They are operands even when they start with
  // '-': "find -- -x PATH" searches for "-x".
  for (int i = optind; i < count; ++i) arguments.operands.emplace_back(words[i]);
  return std::nullopt;
}

// A decimal number of at most 64 bits, as typed: no sign, no blanks.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit and still reports success, so the end
  // has to be compared: "12x" yields 12 with x left over and is refused. A value over 64 bits
  // comes back as an error.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "not a seed: 'x'", or "seed out of range: '...'" beyond 64 bits.
std::string numberError(std::string_view what, std::string_view text) {
  // Meant for text that parseNumber has refused. If that text is all digits, only its size can be
  // the reason: 18446744073709551616 is out of range, while "", "-1" and "12x" are "not a" number.
  const bool digitsOnly =
      !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  return (digitsOnly ? std::string(what) + " out of range (at most 18446744073709551615): '"
                     : "not a " + std::string(what) + ": '") +
         std::string(text) + "'";
}

// "30%": a share of the draw, as fortune takes one before a path.
std::optional<std::uint32_t> parsePercent(std::string_view word) {
  if (word.size() < 2 || word.back() != '%') return std::nullopt;
  const std::optional<std::uint64_t> value = parseNumber(word.substr(0, word.size() - 1));
  if (!value || *value > 100) return value ? std::optional<std::uint32_t>(101) : std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// The PATHs with the shares named before them: [N%] PATH ... Returns a usage
// error's text, quoting what was typed, or nothing.
std::optional<std::string> readShares(const std::vector<std::string_view>& operands,
                                      std::vector<DrawPath>& paths) {
  std::uint32_t sum = 0;
  std::string typed;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::optional<std::uint32_t> percent = parsePercent(operands[i]);
    if (!percent) {
      paths.push_back({operands[i], std::nullopt});
      continue;
    }
    if (i + 1 == operands.size() || parsePercent(operands[i + 1])) {
      return "a share without a PATH: '" + std::string(operands[i]) + "'";
    }
    sum += *percent;
    typed += (typed.empty() ? "'" : " '") + std::string(operands[i]) + "'";
    if (sum > 100) return "shares over 100%: " + typed;
    paths.push_back({operands[++i], percent});
  }
  const bool allNamed = std::all_of(paths.begin(), paths.end(),
                                    [](const DrawPath& path) { return path.percent.has_value(); });
  if (!typed.empty() && allNamed && sum != 100) {
    return "shares that come to " + std::to_string(sum) +
           "% with no PATH left to take the rest: " + typed;
  }
  return std::nullopt;
}

int runShow(const Arguments& arguments) {
  std::uint64_t seed = 0;
  if (arguments.seed) {
    const std::optional<std::uint64_t> parsed = parseNumber(*arguments.seed);
    if (!parsed) return usageError(numberError("seed", *arguments.seed));
    seed = *parsed;
  } else {
    std::random_device device;
    seed = (std::uint64_t{device()} << 32) | device();
  }
  DrawOptions options;
  options.equal = arguments.equal;
  options.which = arguments.which;
  if (arguments.shortOnly && arguments.longOnly) {
    return usageError("--short and --long exclude each other");
  }
  options.filter = arguments.shortOnly  ? LengthFilter::Short
                   : arguments.longOnly ? LengthFilter::Long
                                        : LengthFilter::None;
  if (arguments.length && options.filter == LengthFilter::None) {
    return usageError("--length goes with --short or --long");
  }
  if (arguments.length) {
    const std::optional<std::uint64_t> parsed = parseNumber(*arguments.length);
    if (!parsed) return usageError(numberError("length", *arguments.length));
    options.length = *parsed;
  }
  // FILE NUMBER: the second operand is a cookie number when it looks like one.
  const bool numbered =
      arguments.operands.size() == 2 && !arguments.operands[1].empty() &&
      arguments.operands[1].find_first_not_of("0123456789") == std::string_view::npos;
  if (numbered) {
    const std::optional<std::uint64_t> number = parseNumber(arguments.operands[1]);
    if (!number) return usageError(numberError("cookie number", arguments.operands[1]));
    if (arguments.equal || arguments.shortOnly || arguments.longOnly || arguments.length) {
      return usageError("a cookie NUMBER takes no --equal, --short, --long or --length");
    }
    return showCookie(resolveCollectionName(arguments.operands[0]), *number, 0, arguments.which);
  }
  for (std::size_t i = 1; i < arguments.operands.size(); ++i) {
    if (isNegativeNumber(arguments.operands[i])) {
      return usageError("not a cookie number: '" + std::string(arguments.operands[i]) + "'");
    }
  }
  const bool numberAmongPaths =
      arguments.operands.size() > 2 &&
      arguments.operands.back().find_first_not_of("0123456789") == std::string_view::npos;
  if (numberAmongPaths) return usageError("a cookie NUMBER goes with one FILE only");
  std::vector<DrawPath> paths;
  if (const std::optional<std::string> error = readShares(arguments.operands, paths)) {
    return usageError(*error);
  }
  return drawCookie(paths, options, seed);
}

int runFind(const Arguments& arguments) {
  if (arguments.operands.empty()) return usageError("find takes a PATTERN");
  if (arguments.extended + arguments.basic + arguments.fixedString > 1) {
    return usageError("-E, -G and -F exclude each other");
  }
  FindOptions options;
  options.ignoreCase = arguments.ignoreCase;
  options.fixedString = arguments.fixedString;
  options.basic = arguments.basic;
  options.listOnly = arguments.listOnly;
  const std::vector<std::string_view> paths(arguments.operands.begin() + 1,
                                            arguments.operands.end());
  return findCookies(arguments.operands[0], paths, options);
}

int runImport(const Arguments& arguments) {
  if (arguments.operands.size() != 1) return usageError("import takes one FILE");
  if (arguments.fortune && arguments.paragraphs) {
    return usageError("--fortune and --paragraphs exclude each other");
  }
  ImportOptions options;
  options.separator = arguments.fortune      ? CookieSeparator::Percent
                      : arguments.paragraphs ? CookieSeparator::EmptyLines
                                             : CookieSeparator::Decide;
  options.strict = arguments.strict;
  if (arguments.output) {
    if (arguments.output->empty()) return usageError("-o needs a file name");
    options.output = *arguments.output;
  }
  if (arguments.description) {
    const std::string_view description = *arguments.description;
    if (description.size() > DescriptionCapacity) {
      return usageError("a description holds at most 40 bytes, not " +
                        std::to_string(description.size()));
    }
    if (description.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string_view::npos) {
      return usageError("a description is one line without CR, LF or Ctrl-Z");
    }
    options.description = description;
  }
  return importHostFile(arguments.operands[0], options);
}

}  // namespace

int runTincookie(int argc, char** argv) {
  const std::string_view command = argc >= 2 && argv[1] ? argv[1] : "";
  if (command == "--help" || command == "-h" || isHostHelpRequest(command)) {
    for (const std::string_view line : UsageLines) showLine(line);
    showLine(manualHelpLine(ManualPages));
    return SoundExitCode;
  }
  if (command == "--version") {
    showLine(VersionLine);
    return SoundExitCode;
  }
  if (command.empty()) return usageError("no command given");
  const CommandOptions* options = nullptr;
  for (const CommandOptions& known : commandTable()) {
    if (known.command == command) options = &known;
  }
  if (options == nullptr) return usageError("unknown command '" + std::string(command) + "'");
  Arguments arguments;
  if (const std::optional<std::string> error = readArguments(*options, argc, argv, arguments)) {
    return usageError(*error);
  }
  if (command == "check") {
    if (arguments.operands.empty()) return usageError("check takes at least one FILE");
    return checkFiles(arguments.operands);
  }
  if (command == "show") return runShow(arguments);
  if (command == "find") return runFind(arguments);
  if (command == "list") {
    return listCollections(arguments.operands, arguments.equal);
  }
  if (command == "import") return runImport(arguments);
  if (arguments.operands.size() != 1) {
    return usageError(std::string(command) + " takes one FILE");
  }
  return command == "text" ? writeText(arguments.operands[0])
                           : exportFortunes(arguments.operands[0]);
}

}  // namespace tin::inspector
