/*
 * Asks for the needed size first, then for the path, and returns it as UTF-8.
 */
#include <windows.h>

#include <string>

#include "platform/current_directory.h"
#include "platform/wide_text_windows.h"

namespace tin {

std::optional<std::string> currentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, buffer.data());
  // A length not below the size means the path grew between the calls.
  if (length == 0 || length >= size) return std::nullopt;
  buffer.resize(length);
  return utf8FromWide(buffer);
}

}  // namespace tin
