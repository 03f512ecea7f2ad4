#include <windows.h>

#include <string>

#include "platform/host_paths.h"
#include "platform/wide_text_windows.h"

namespace tin {

PathSyntax hostPathSyntax() { return PathSyntax::Dos; }

// The host takes '/' for '\', and "X:name" is name in the current directory of X.
bool isPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

std::optional<char> currentDrive() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, buffer.data());
  if (length >= 2 && length < size && buffer[1] == L':' && buffer[0] < 128) {
    const char drive = static_cast<char>(buffer[0]);
    return (drive >= 'a' && drive <= 'z') ? static_cast<char>(drive - 32) : drive;
  }
  return std::nullopt;  // a network folder (\\server\share) has no drive letter
}

std::optional<std::string> currentDirectoryOfDrive(char drive) {
  const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
  if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return std::nullopt;
  // "X:" alone is the current directory of X, as the host keeps it.
  const wchar_t relative[] = {static_cast<wchar_t>(drive), L':', L'\0'};
  const DWORD size = GetFullPathNameW(relative, 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(relative, size, full.data(), nullptr);
  if (length == 0 || length >= size) return std::nullopt;
  full.resize(length);
  if (full.size() < 3 || full[1] != L':' || full[2] != L'\\') return std::nullopt;
  std::wstring directory = full.substr(3);
  if (!directory.empty() && directory.back() == L'\\') directory.pop_back();
  return utf8FromWide(directory);
}

}  // namespace tin
