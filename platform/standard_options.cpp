/*
 * Matches the whole argument, shows the answer line by line through showLine, and leaves any other
 * argument to the caller by returning false without output.
 */
#include "platform/standard_options.h"

#include "platform/console.h"
#include "platform/host_help.h"

namespace tin {

bool answerStandardOption(std::string_view argument, std::span<const std::string_view> usage,
                          std::string_view version) {
  if (argument == "--help" || isHostHelpRequest(argument)) {
    for (const std::string_view line : usage) showLine(line);
    return true;
  }
  if (argument == "--version") {
    showLine(version);
    return true;
  }
  return false;
}

}  // namespace tin
