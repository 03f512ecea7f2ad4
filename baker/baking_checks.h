// What a baking run looks at besides the cookies it reads: the text file's
// kind, the datafile it is about to replace, and the text's places that the
// datafile does not keep as they stand.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file.h"

namespace tin::baker {

// Whether the file under `path` is strfile's binary index rather than text;
// false where it cannot be read (the reading that follows says so).
bool isFortuneIndexFile(std::string_view path);

// The cookieCount of the datafile under `path`: 0 where none stands or the
// file is shorter than a header. A file there that cannot be read is a failure:
// it may hold cookies.
DosResult datafileCookieCount(std::string_view path, std::uint32_t& cookies);

// How many places of the cookie text file `path` a baked datafile does not
// give back as they stand, as 'tincookie check' lists them; nothing where
// the file cannot be read.
std::optional<std::uint64_t> textChangePlaces(std::string_view path);

}  // namespace tin::baker
