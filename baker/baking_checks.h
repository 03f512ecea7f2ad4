// What a baking run looks at besides the cookies it reads: the text file's
// kind, the datafile it is about to replace, and the text's places that the
// datafile does not keep as they stand.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/text_check.h"
#include "platform/file.h"

namespace tin::baker {

// Whether the file under `path` is strfile's binary index rather than text;
// false where it cannot be read (the reading that follows says so).
bool isFortuneIndexFile(std::string_view path);

// The cookieCount of the datafile under `path`: 0 where none stands or the
// file is shorter than a header. A file there that cannot be read is a failure:
// it may hold cookies.
DosResult datafileCookieCount(std::string_view path, std::uint32_t& cookies);

// How many places of the cookie text file, whose `size` bytes `check` was fed
// (as far as a Ctrl-Z), a baked datafile does not give back as they stand, as
// 'tincookie check' lists them.
std::uint64_t textChangePlaces(TextCheck& check, std::uint64_t size);

}  // namespace tin::baker
