/*
 * Answers a help or version argument of UNTIN by joining a fixed usage text with lines that depend
 * on the host, then handing both, with the version line, to the shared option code.
 */
#include "converter/help.h"

#include <string>
#include <vector>

#include "platform/host_help.h"
#include "platform/standard_options.h"

namespace tin::converter {
namespace {

// The exit statuses told here repeat the constants 0, 1 and 2 of conversion_run.h, so a change
// there needs one here.
constexpr std::string_view Usage[] = {
    "Usage: UNTIN NAME...",
    "Turns the earlier-layout cookie datafile NAME.TIN back into the cookie text file",
    "NAME.Dat, which TinFill bakes again in the current layout; each NAME in turn.",
    "",
    "NAME may carry a directory and an extension: the extension after the last '.'",
    "is dropped, and names are found whatever their letter case (old.tin, OLD.TIN).",
    "",
    "Files:",
    "  NAME.TIN  read only; a datafile of the current layout (version 21), or one",
    "            whose text would not come back, is refused",
    "  NAME.Dat  written whole under a temporary name, synced to the disk, then",
    "            renamed into place: an earlier NAME.Dat stays as it was until then",
    "  NAME.BAK  the earlier NAME.Dat, kept where the new text differs from it",
    "",
    "Exit status: 0 every text file was written whole; 1 a failure, told on one line",
    "on standard error; 2 no NAME given.",
};

}  // namespace

bool answerHelpOrVersion(std::string_view argument) {
  // Ctrl-C and the manual are told as the host has them.
  constexpr ManualPage Pages[] = {{"UNTIN", 1}, {"tincookie", 5}};
  // Owns the text that `lines` only views, so it must live until the answer is given.
  const std::string manual = manualHelpLine(Pages);
  std::vector<std::string_view> lines(std::begin(Usage), std::end(Usage));
  lines.insert(lines.end(), {interruptionHelpLine(), "", manual});
  // TIN_PROJECT_VERSION must expand to a string literal, as it is joined to its neighbours at
  // compile time.
  return answerStandardOption(argument, lines, "UNTIN 1.0 (tinfill " TIN_PROJECT_VERSION ")");
}

}  // namespace tin::converter
