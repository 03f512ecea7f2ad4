/*
 * Upper-cases a copy for the messages, while the argument goes on as typed for finding files.
 */
#include "baker/base_name.h"

#include "formats/short_string.h"

namespace tin::baker {

void upperCaseInPlace(std::string& text) {
  for (char& c : text) c = upperCaseAscii(c);
}

BaseName deriveBaseName(std::string_view argument) {
  std::string shown(argument);
  upperCaseInPlace(shown);
  return cutExtension(shown, argument);
}

}  // namespace tin::baker
