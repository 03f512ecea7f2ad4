#include "platform/base_name.h"

#include "platform/host_paths.h"

namespace tin {
namespace {

// Behind the last of the host's separators ('/' on POSIX; '\\', '/' and a
// drive's ':' on Windows).
std::size_t lastComponentStart(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !isPathSeparator(path[start - 1])) --start;
  return start;
}

// Where the extension of a last component begins: at its last '.', so that
// "quotes.v2.dat" keeps "QUOTES.V2". ".." has no extension of its own and is
// cut whole, as "." and ".hidden" are by the same rule.
std::size_t extensionStart(std::string_view component) {
  if (component == "..") return 0;
  return component.rfind('.');
}

}  // namespace

BaseName cutExtension(std::string_view shown, std::string_view spelled) {
  const std::size_t shownStart = lastComponentStart(shown);
  const std::string_view component = shown.substr(shownStart);
  const std::string_view kept = component.substr(0, extensionStart(component));
  BaseName name;
  name.shown = std::string(shown.substr(0, shownStart)) + std::string(kept);
  // The spellings may differ in their directories (a current directory that the
  // host cannot tell is left out of the lookup spelling), never in the last component.
  name.lookup = std::string(spelled.substr(0, lastComponentStart(spelled))) + std::string(kept);
  return name;
}

}  // namespace tin
