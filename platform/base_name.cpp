#include "platform/base_name.h"

#include "platform/host_paths.h"

namespace tin {

BaseName cutExtension(std::string_view shown, std::string_view spelled) {
  std::size_t componentStart = shown.size();
  while (componentStart > 0 && !isPathSeparator(shown[componentStart - 1])) --componentStart;
  const std::size_t dot = shown.find('.', componentStart);
  BaseName name;
  name.shown = std::string(shown.substr(0, dot));
  name.lookup = std::string(spelled.substr(0, componentStart));
  name.lookup += name.shown.substr(componentStart);
  return name;
}

}  // namespace tin
