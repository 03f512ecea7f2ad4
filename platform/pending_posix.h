// What the POSIX break handling and the pending files share. Used inside
// platform/ only.
#pragma once

#include <signal.h>

#include <string>

namespace tin {

// The signals that end a run the way Ctrl-C does: a closed terminal, kill,
// a stopped service, Ctrl-\.
inline constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A temporary named relative to an open directory, which stays open while it is pending.
void notePendingTemporaryAt(int directory, const std::string& name);

}  // namespace tin
