#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/pending_posix.h"
#include "platform/pending_temporary.h"

namespace tin {
namespace {

// Fixed buffers: the handler can neither allocate nor take a lock. A name is
// kept relative to its directory's descriptor, the one the run created it in.
struct PendingName {
  int directory = AT_FDCWD;
  char name[4096] = {};
  volatile sig_atomic_t ready = 0;
};

PendingName pendingTemporary;
PendingName pendingWorkFile;

// Keeps the ending signals out while a name changes, so the handler never reads half of one.
struct SignalsBlocked {
  sigset_t previous;
  SignalsBlocked() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : EndingSignals) sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &previous);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};

void note(PendingName& pending, int directory, const std::string& name) {
  const SignalsBlocked blocked;
  pending.ready = 0;
  if (name.size() >= sizeof pending.name) return;  // too long to erase from the handler
  std::memcpy(pending.name, name.c_str(), name.size() + 1);
  pending.directory = directory;
  pending.ready = 1;
}

void forget(PendingName& pending) {
  const SignalsBlocked blocked;
  pending.ready = 0;
}

void erase(const PendingName& pending) {
  if (pending.ready) ::unlinkat(pending.directory, pending.name, 0);
}

}  // namespace

void notePendingTemporaryAt(int directory, const std::string& name) {
  note(pendingTemporary, directory, name);
}

void notePendingTemporary(const std::string& hostPath) {
  note(pendingTemporary, AT_FDCWD, hostPath);
}

void forgetPendingTemporary() { forget(pendingTemporary); }

void notePendingWorkFile(const std::string& hostPath) { note(pendingWorkFile, AT_FDCWD, hostPath); }

void forgetPendingWorkFile() { forget(pendingWorkFile); }

void erasePendingTemporary() {
  erase(pendingTemporary);
  erase(pendingWorkFile);
}

}  // namespace tin
