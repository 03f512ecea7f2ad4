#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/current_directory.h"

namespace tin {

std::optional<std::string> currentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      // Linux marks a directory outside the process's root with "(unreachable)".
      if (buffer[0] != '/') return std::nullopt;
      return std::string(buffer.data());
    }
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tin
