#include <cstdlib>

#include "platform/collection_path.h"

namespace tin {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

CollectionPath collectionPath() {
  CollectionPath path;
  const std::string listed = variable("TINCOOKIE_PATH");
  if (!listed.empty()) {
    path.fromEnvironment = true;
    std::string_view rest = listed;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view directory = rest.substr(0, colon);
      if (!directory.empty()) path.directories.emplace_back(directory);
      rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    }
    return path;
  }
  // The XDG base directories: a relative XDG_DATA_HOME is to be ignored.
  const std::string dataHome = variable("XDG_DATA_HOME");
  const std::string home = variable("HOME");
  if (dataHome.starts_with('/')) {
    path.directories.push_back(dataHome + "/tincookie");
  } else if (!home.empty()) {
    path.directories.push_back(home + "/.local/share/tincookie");
  }
  path.directories.emplace_back(TIN_EXAMPLES_DIR);
  return path;
}

}  // namespace tin
