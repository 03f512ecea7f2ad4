// The base name of a baking run: the argument without the extension of its
// last path component, upper-cased. Every file of the run is the base name
// plus an extension.
#pragma once

#include <string>
#include <string_view>

namespace tin {

struct BaseName {
  std::string shown;   // upper-cased throughout, for the console
  std::string lookup;  // directories as the user spelled them, the last component upper-cased
};

// Letters a-z become A-Z; every other byte stays.
void upperCaseInPlace(std::string& text);

BaseName deriveBaseName(std::string_view argument);

}  // namespace tin
