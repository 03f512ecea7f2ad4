/*
 * Answers --help and --version ahead of any baking: the fixed usage text gets the host's own lines
 * appended at run time, then the platform's option code judges the argument.
 */
#include "baker/help.h"

#include <string>
#include <vector>

#include "platform/host_help.h"
#include "platform/standard_options.h"

namespace tin::baker {
namespace {

constexpr std::string_view Usage[] = {
    "Usage: TinFill NAME...",
    "Bakes the cookie text file NAME.DAT into the cookie datafile NAME.TIN, for",
    "each NAME in turn.",
    "",
    "NAME may carry a directory and an extension: the extension after the last '.'",
    "is dropped, and names are found whatever their letter case (fun.dat, FUN.DAT).",
    "",
    "Files:",
    "  NAME.DAT  read: cookies separated by empty lines, CR LF, CR or LF line ends,",
    "            '%' on a line of its own before the description",
    "  NAME.$$$  the work file, erased at the end of a successful run",
    "  NAME.TIN  written whole under a temporary name, then renamed into place:",
    "            an earlier NAME.TIN stays as it was until then",
    "",
    "Exit status: 0 every datafile was written whole; 1 a failure, told on one line",
    "on standard error.",
};

}  // namespace

bool answerHelpOrVersion(std::string_view argument) {
  // Ctrl-C and the manual are told as the host has them.
  constexpr ManualPage Pages[] = {{"TinFill", 1}, {"tincookie", 5}};
  // `lines` holds views, not copies, so this string needs a name that outlives the call below; a
  // temporary given to insert would leave a dangling view.
  const std::string manual = manualHelpLine(Pages);
  std::vector<std::string_view> lines(std::begin(Usage), std::end(Usage));
  lines.insert(lines.end(), {interruptionHelpLine(), "", manual});
  // The version macro is joined to its neighbours as adjacent literals, so it has to expand to a
  // quoted string.
  return answerStandardOption(argument, lines, "TinFill 2.1 (tinfill " TIN_PROJECT_VERSION ")");
}

}  // namespace tin::baker
