// What a baking run looks at besides the cookies it reads: the text file's
// kind, the datafile it is about to replace, and the text's places that the
// datafile does not keep as they stand.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file.h"

namespace tin::baker {

// Whether the open file is strfile's binary index rather than text. Reads its
// first bytes; leaves the file at its start.
bool isFortuneIndexFile(File& file);

// The cookieCount of the datafile under `path`, when one stands there with a
// whole header; nothing where there is none or it cannot be read.
std::optional<std::uint32_t> datafileCookieCount(std::string_view path);

// How many places of the cookie text file `path` a baked datafile does not
// give back as they stand, as 'tincookie check' lists them; nothing where
// the file cannot be read.
std::optional<std::uint64_t> textChangePlaces(std::string_view path);

}  // namespace tin::baker
