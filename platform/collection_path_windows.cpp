#include <windows.h>

#include <cstdlib>

#include "platform/collection_path.h"
#include "platform/wide_text_windows.h"

namespace tin {
namespace {

std::string variable(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value == nullptr ? std::string() : utf8FromWide(value);
}

// The folder the program was started from, where the .zip puts examples\.
std::string programFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const std::size_t slash = buffer.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : utf8FromWide(buffer.substr(0, slash));
}

}  // namespace

CollectionPath collectionPath() {
  CollectionPath path;
  const std::string listed = variable(L"TINCOOKIE_PATH");
  if (!listed.empty()) {
    path.fromEnvironment = true;
    std::string_view rest = listed;
    while (!rest.empty()) {
      const std::size_t semicolon = rest.find(';');
      const std::string_view directory = rest.substr(0, semicolon);
      if (!directory.empty()) path.directories.emplace_back(directory);
      rest.remove_prefix(semicolon == std::string_view::npos ? rest.size() : semicolon + 1);
    }
    return path;
  }
  const std::string appData = variable(L"LOCALAPPDATA");
  if (!appData.empty()) path.directories.push_back(appData + "\\tincookie");
  const std::string folder = programFolder();
  if (!folder.empty()) path.directories.push_back(folder + "\\examples");
  return path;
}

}  // namespace tin
