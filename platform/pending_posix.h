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
// The work file, named relative to a directory of which a copy is kept while it is pending.
void notePendingWorkFileAt(int directory, const std::string& name);

// Keeps the ending signals out until the end of the scope: around the creation
// of a file and its noting, so that no signal comes between the two, and
// wherever the handler must not see a name half changed.
struct EndingSignalsBlocked {
  sigset_t previous;
  EndingSignalsBlocked() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : EndingSignals) sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &previous);
  }
  ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;
};

}  // namespace tin
