/*
 * Compares the argument whole, without trimming or folding case, and uses its result to tell the
 * caller whether the option has been answered.
 */
#include "platform/standard_options.h"

#include "platform/console.h"

namespace tin {

bool answerStandardOption(std::string_view argument, std::span<const std::string_view> usage,
                          std::string_view version) {
  if (argument == "--help") {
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
