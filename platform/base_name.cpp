#include "platform/base_name.h"

namespace tin {

BaseName cutExtension(std::string_view shown, std::string_view spelled) {
  const std::size_t lastSlash = shown.rfind('/');
  const std::size_t componentStart = lastSlash == std::string_view::npos ? 0 : lastSlash + 1;
  const std::size_t dot = shown.find('.', componentStart);
  BaseName name;
  name.shown = std::string(shown.substr(0, dot));
  name.lookup = std::string(spelled.substr(0, componentStart));
  name.lookup += name.shown.substr(componentStart);
  return name;
}

}  // namespace tin
