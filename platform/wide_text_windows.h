// UTF-8 inside the programs, UTF-16 at the host's calls. Used inside platform/
// on Windows only.
#pragma once

#include <string>
#include <string_view>

namespace tin {

// Bytes that are not valid UTF-8 become U+FFFD, as the host's own conversion does.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace tin
