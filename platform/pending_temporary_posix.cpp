#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/pending_temporary.h"

namespace tin {
namespace {

// A fixed buffer: the break handler can neither allocate nor take a lock.
char pendingPath[4096];
volatile sig_atomic_t pathReady = 0;

// Keeps Ctrl-C out while the name changes, so the handler never reads half of one.
struct BreakBlocked {
  sigset_t previous;
  BreakBlocked() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &previous);
  }
  ~BreakBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  BreakBlocked(const BreakBlocked&) = delete;
  BreakBlocked& operator=(const BreakBlocked&) = delete;
};

}  // namespace

void notePendingTemporary(const std::string& hostPath) {
  const BreakBlocked blocked;
  pathReady = 0;
  if (hostPath.size() >= sizeof pendingPath) return;  // too long to erase from the handler
  std::memcpy(pendingPath, hostPath.c_str(), hostPath.size() + 1);
  pathReady = 1;
}

void forgetPendingTemporary() {
  const BreakBlocked blocked;
  pathReady = 0;
}

void erasePendingTemporary() {
  if (pathReady) ::unlink(pendingPath);
}

}  // namespace tin
