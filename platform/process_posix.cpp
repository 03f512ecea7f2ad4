#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/pending_posix.h"
#include "platform/pending_temporary.h"
#include "platform/process.h"

namespace tin {
namespace {

extern "C" void onEndingSignal(int signal) {
  // Only async-signal-safe calls here: the signal may arrive inside any call.
  if (signal == SIGINT) {
    static const char caret[] = "^C\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, caret, sizeof caret - 1);
  }
  erasePendingTemporary();
  // Die of the signal itself: a shell stops its loop, and a service manager
  // sees why, only for a child that did.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // only if the signal could not end the process
}

// The line shown when memory runs out, ready before it is needed.
char outOfMemoryLine[256];
std::size_t outOfMemoryLength = 0;

// Called by operator new when it cannot allocate: the run ends as on any other
// failure, without unwinding through code that expects results, not exceptions.
void onOutOfMemory() {
  erasePendingTemporary();
  [[maybe_unused]] const ssize_t ignored =
      ::write(STDERR_FILENO, outOfMemoryLine, outOfMemoryLength);
  _exit(1);
}

}  // namespace

void guardStandardStreams() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the one that is closed: the null device fills it.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
}

void installBreakHandling() {
  // Every ending signal is held off while the handler runs for another, so
  // that the files are erased once and the first signal is the one died of.
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : EndingSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : EndingSignals) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

void installOutOfMemoryHandling(std::string_view line) {
  outOfMemoryLength = std::min(line.size(), sizeof outOfMemoryLine - 1);
  std::memcpy(outOfMemoryLine, line.data(), outOfMemoryLength);
  outOfMemoryLine[outOfMemoryLength++] = '\n';
  std::set_new_handler(onOutOfMemory);
}

void endForLackOfMemory() {
  if (outOfMemoryLength > 0) onOutOfMemory();
}

// SIGPIPE kills, as it kills cat: whatever the parent left it as, since a
// program killed by it is what a shell pipeline expects of an early reader.
void endQuietlyWhenReaderGoes() { signal(SIGPIPE, SIG_DFL); }

void endIfReaderGone() {
  // The write end of a pipe whose reader has closed it polls as an error.
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  if (::poll(&output, 1, 0) != 1 || (output.revents & POLLERR) == 0) return;
  signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // only if the signal could not end the process
}

std::string_view firstArgument(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return {};
  return argv[1];
}

void raiseBreak() { raise(SIGINT); }

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace tin
