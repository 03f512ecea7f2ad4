// Reads the command line and hands over to the command. Options may stand
// before or after the file names; "--" ends them.
#include "inspector/tincookie_run.h"

#include <charconv>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "inspector/commands.h"
#include "platform/console.h"
#include "platform/host_help.h"

namespace tin {
namespace {

constexpr std::string_view VersionLine = "tincookie 1.0 (TinFill 2.1)";
constexpr std::string_view UsageLines[] = {
    "Usage: tincookie check FILE...",
    "       tincookie show [--seed N] FILE [NUMBER]",
    "       tincookie text FILE",
    "       tincookie import [--fortune | --paragraphs] [--description TEXT] [--strict] FILE",
    "       tincookie export FILE",
    "       tincookie --help | --version",
    "",
    "check   find what baking a cookie text file would lose or change; check that a",
    "        datafile is whole",
    "show    one cookie (1-based NUMBER, or drawn at random) as its lines",
    "text    the collection as a cookie text file (CR LF), as UNTIN writes it",
    "import  a text file (fortune format or paragraphs, LF or CR LF; - for standard",
    "        input) as a cookie text file",
    "export  the collection in the fortune format, for strfile and fortune",
    "",
    "A FILE whose name ends in .TIN (any case) is a cookie datafile, any other a cookie",
    "text file. Output goes to standard output. Exit status: 0 success, 1 not there or not",
    "sound, 2 usage error.",
};
constexpr ManualPage ManualPages[] = {{"tincookie", 1}, {"tincookie", 5}};

struct Arguments {
  std::vector<std::string_view> operands;
  std::optional<std::string_view> seed;
  std::optional<std::string_view> description;
  bool fortune = false;
  bool paragraphs = false;
  bool strict = false;
};

int usageError(std::string_view text) {
  showFailure("tincookie: " + std::string(text));
  showFailure("Try 'tincookie --help'.");
  return UsageErrorExitCode;
}

std::optional<std::uint64_t> parseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || end != text.data() + text.size()) return std::nullopt;
  // A number too large for 64 bits stands for no cookie, like any other beyond the count.
  if (error == std::errc::result_out_of_range) return UINT64_MAX;
  if (error != std::errc{}) return std::nullopt;
  return value;
}

// Takes the options that `command` knows. Returns an error text, or nothing.
std::optional<std::string> readArguments(std::string_view command, int argc, char** argv,
                                         Arguments& arguments) {
  const bool takesSeed = command == "show";
  const bool takesImportOptions = command == "import";
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      arguments.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view name = argument;
    std::optional<std::string_view> value;
    if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const bool takesValue =
        (takesSeed && name == "--seed") || (takesImportOptions && name == "--description");
    if (takesValue) {
      if (!value) {
        if (i + 1 >= argc) return std::string(name) + " needs a value";
        value = argv[++i];
      }
      (name == "--seed" ? arguments.seed : arguments.description) = *value;
      continue;
    }
    if (takesImportOptions && !value && name == "--fortune") {
      arguments.fortune = true;
    } else if (takesImportOptions && !value && name == "--paragraphs") {
      arguments.paragraphs = true;
    } else if (takesImportOptions && !value && name == "--strict") {
      arguments.strict = true;
    } else {
      return "unknown option '" + std::string(argument) + "' for " + std::string(command);
    }
  }
  return std::nullopt;
}

int runShow(const Arguments& arguments) {
  if (arguments.operands.empty() || arguments.operands.size() > 2) {
    return usageError("show takes a FILE and at most one NUMBER");
  }
  std::optional<std::uint64_t> number;
  if (arguments.operands.size() == 2) {
    number = parseNumber(arguments.operands[1]);
    if (!number)
      return usageError("not a cookie number: '" + std::string(arguments.operands[1]) + "'");
  }
  std::uint64_t seed = 0;
  if (arguments.seed) {
    const std::optional<std::uint64_t> parsed = parseNumber(*arguments.seed);
    if (!parsed) return usageError("not a seed: '" + std::string(*arguments.seed) + "'");
    seed = *parsed;
  } else {
    std::random_device device;
    seed = (std::uint64_t{device()} << 32) | device();
  }
  return showCookie(arguments.operands[0], number, seed);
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
  if (arguments.description) {
    const std::string_view description = *arguments.description;
    if (description.size() > DescriptionCapacity) {
      return usageError("a description holds at most 40 characters, not " +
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
  if (command == "--help" || command == "-h") {
    for (const std::string_view line : UsageLines) showLine(line);
    showLine(manualHelpLine(ManualPages));
    return SoundExitCode;
  }
  if (command == "--version") {
    showLine(VersionLine);
    return SoundExitCode;
  }
  if (command.empty()) return usageError("no command given");
  if (command != "check" && command != "show" && command != "text" && command != "import" &&
      command != "export") {
    return usageError("unknown command '" + std::string(command) + "'");
  }
  Arguments arguments;
  if (const std::optional<std::string> error = readArguments(command, argc, argv, arguments)) {
    return usageError(*error);
  }
  if (command == "check") {
    if (arguments.operands.empty()) return usageError("check takes at least one FILE");
    return checkFiles(arguments.operands);
  }
  if (command == "show") return runShow(arguments);
  if (command == "import") return runImport(arguments);
  if (arguments.operands.size() != 1) {
    return usageError(std::string(command) + " takes one FILE");
  }
  return command == "text" ? writeText(arguments.operands[0])
                           : exportFortunes(arguments.operands[0]);
}

}  // namespace tin
