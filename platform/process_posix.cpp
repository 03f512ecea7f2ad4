#include <signal.h>
#include <unistd.h>

#include "platform/process.h"

namespace tin {
namespace {

extern "C" void onBreak(int) {
  static const char caret[] = "^C\n";
  // Only async-signal-safe calls here: the break may arrive inside any call.
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, caret, sizeof caret - 1);
  _exit(BreakExitCode);
}

}  // namespace

void installBreakHandling() {
  struct sigaction action {};
  action.sa_handler = onBreak;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

std::string_view firstArgument(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return {};
  return argv[1];
}

}  // namespace tin
