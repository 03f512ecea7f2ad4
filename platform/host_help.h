// The lines of a help text that differ between hosts: how Ctrl-C ends a run,
// and where the manual is (pages for man on POSIX, text files beside the
// programs on Windows).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tin {

struct ManualPage {
  std::string_view name;
  int section;
};

// "Ctrl-C ends the run ..." as the host's shell sees it, one line.
std::string_view interruptionHelpLine();
// Whether `argument` asks for help the host's own way besides --help: "/?" on
// Windows; nothing more on POSIX, where "/?" is a file's name.
bool isHostHelpRequest(std::string_view argument);
// One line naming the manual's pages, in the order given.
std::string manualHelpLine(std::span<const ManualPage> pages);

}  // namespace tin
