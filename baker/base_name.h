// The base name of a baking run: the argument without the extension of its
// last path component, upper-cased.
#pragma once

#include <string>
#include <string_view>

#include "platform/base_name.h"

namespace tin::baker {

// Letters a-z become A-Z; every other byte stays.
void upperCaseInPlace(std::string& text);

BaseName deriveBaseName(std::string_view argument);

}  // namespace tin::baker
