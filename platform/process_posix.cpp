#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pending_temporary.h"
#include "platform/process.h"

namespace tin {
namespace {

extern "C" void onBreak(int) {
  // Only async-signal-safe calls here: the break may arrive inside any call.
  static const char caret[] = "^C\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, caret, sizeof caret - 1);
  erasePendingTemporary();
  // Die of the signal itself: a shell stops its loop only for a child that did.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
  raise(SIGINT);
  _exit(128 + SIGINT);  // only if the signal could not end the process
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
  struct sigaction previous {};
  sigaction(SIGINT, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) {
    struct sigaction action {};
    action.sa_handler = onBreak;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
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
