/*
 * Both kinds of line go through one loop that writes straight to a descriptor and keeps nothing
 * between calls.
 */
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console.h"

namespace tin {
namespace {

void writeLine(int descriptor, std::string_view text) {
  std::string line(text.substr(0, ConsoleLineCapacity));
  line += consoleLineEnd();
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t put = ::write(descriptor, line.data() + done, line.size() - done);
    // A signal before any byte went out is no failure; the same rest is tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

std::string_view consoleLineEnd() { return "\n"; }

void showLine(std::string_view text) { writeLine(STDOUT_FILENO, text); }

void showFailure(std::string_view text) { writeLine(STDERR_FILENO, text); }

}  // namespace tin
