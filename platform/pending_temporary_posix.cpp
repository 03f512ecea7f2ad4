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
  bool ownsDirectory = false;  // a copy made for the note, closed when it is forgotten
  char name[4096] = {};
  volatile sig_atomic_t ready = 0;
};

PendingName pendingTemporary;
PendingName pendingWorkFile;

void letGoOfDirectory(PendingName& pending) {
  if (pending.ownsDirectory) ::close(pending.directory);
  pending.directory = AT_FDCWD;
  pending.ownsDirectory = false;
}

void note(PendingName& pending, int directory, const std::string& name, bool copyDirectory) {
  const EndingSignalsBlocked blocked;
  pending.ready = 0;
  letGoOfDirectory(pending);
  if (name.size() >= sizeof pending.name) return;  // too long to erase from the handler
  if (copyDirectory) {
    directory = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (directory < 0) return;
  }
  std::memcpy(pending.name, name.c_str(), name.size() + 1);
  pending.directory = directory;
  pending.ownsDirectory = copyDirectory;
  pending.ready = 1;
}

void forget(PendingName& pending) {
  const EndingSignalsBlocked blocked;
  pending.ready = 0;
  letGoOfDirectory(pending);
}

void erase(const PendingName& pending) {
  if (pending.ready) ::unlinkat(pending.directory, pending.name, 0);
}

}  // namespace

void notePendingTemporaryAt(int directory, const std::string& name) {
  note(pendingTemporary, directory, name, false);
}

void notePendingTemporary(const std::string& hostPath) {
  note(pendingTemporary, AT_FDCWD, hostPath, false);
}

void forgetPendingTemporary() { forget(pendingTemporary); }

void notePendingWorkFile(const std::string& hostPath) {
  note(pendingWorkFile, AT_FDCWD, hostPath, false);
}

void notePendingWorkFileAt(int directory, const std::string& name) {
  note(pendingWorkFile, directory, name, true);
}

void forgetPendingWorkFile() { forget(pendingWorkFile); }

void erasePendingTemporary() {
  erase(pendingTemporary);
  erase(pendingWorkFile);
}

}  // namespace tin
