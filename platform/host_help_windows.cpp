#include "platform/host_help.h"

namespace tin {

// The code the host's own handler gives an interrupted console program, which
// cmd shows as a negative number and takes as "interrupted" in a batch file.
std::string_view interruptionHelpLine() {
  return "Ctrl-C ends the run with STATUS_CONTROL_C_EXIT (cmd shows -1073741510).";
}

bool isHostHelpRequest(std::string_view argument) { return argument == "/?"; }

// The .zip carries the pages rendered to text in its man folder.
std::string manualHelpLine(std::span<const ManualPage> pages) {
  std::string line = "More in";
  for (const ManualPage& page : pages) {
    line += " man\\" + std::string(page.name) + "." + std::to_string(page.section) + ".txt,";
  }
  line += " and docs\\windows.md.";
  return line;
}

}  // namespace tin
