#include "baker/base_name.h"

#include "formats/short_string.h"

namespace tin {

void upperCaseInPlace(std::string& text) {
  for (char& c : text) c = upperCaseAscii(c);
}

BaseName deriveBaseName(std::string_view argument) {
  // The extension is looked for only in the last component, so that a dotted
  // directory ("../fun", "my.dir/fun") never turns into another file's name.
  const std::size_t lastSlash = argument.rfind('/');
  const std::size_t componentStart = lastSlash == std::string_view::npos ? 0 : lastSlash + 1;
  const std::size_t dot = argument.find('.', componentStart);
  const std::string_view base = argument.substr(0, dot);

  BaseName name;
  name.shown = std::string(base);
  upperCaseInPlace(name.shown);
  name.lookup = std::string(base.substr(0, componentStart));
  name.lookup += name.shown.substr(componentStart);
  return name;
}

}  // namespace tin
