/*
 * Gives fixed POSIX answers for the help text and builds the manual line from the caller's pages.
 */
#include "platform/host_help.h"

namespace tin {

std::string_view interruptionHelpLine() {
  return "Ctrl-C ends the run by the signal (130 in a shell).";
}

bool isHostHelpRequest(std::string_view) { return false; }

std::string manualHelpLine(std::span<const ManualPage> pages) {
  std::string line = "More in the manual:";
  for (const ManualPage& page : pages) {
    line += page.section == 1 ? " man " : " man " + std::to_string(page.section) + " ";
    line += page.name;
    line += ',';
  }
  // The last page's comma becomes the full stop; with no pages the colon does, leaving "More in
  // the manual."
  line.back() = '.';
  return line;
}

}  // namespace tin
