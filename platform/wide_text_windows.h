// UTF-8 inside the programs, UTF-16 at the host's calls. Used inside platform/
// on Windows only.
#pragma once

#include <string>
#include <string_view>

namespace tin {

// Bytes that are not valid UTF-8 become U+FFFD, as the host's own conversion does.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// A file name as the host's calls take it. A name that begins with '/' is
// rooted in the current drive, as '\' is; its '/' become '\' so that no
// layer takes it for a path of another system (Wine looks a name that begins
// with '/' up in the Linux file system first).
std::wstring hostName(std::wstring name);
std::wstring hostNameFromUtf8(std::string_view name);

}  // namespace tin
