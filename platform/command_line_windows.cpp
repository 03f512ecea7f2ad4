#include "platform/command_line_windows.h"

#include <windows.h>

#include <algorithm>

#include "platform/wide_text_windows.h"

namespace tin {
namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program's name ends at the next blank, or between its quotes, with no
// backslash rules.
std::size_t afterProgramName(std::wstring_view line) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    i = line.find(L'"', 1);
    // A quote that is never closed makes the whole line the program's name, leaving no words.
    i = i == std::wstring_view::npos ? line.size() : i + 1;
  }
  while (i < line.size() && !isBlank(line[i])) ++i;
  return i;
}

std::size_t lastComponentStart(std::wstring_view word) {
  const std::size_t separator = word.find_last_of(L"\\/:");
  return separator == std::wstring_view::npos ? 0 : separator + 1;
}

bool holdsWildcard(const CommandWord& word) {
  // "/?" asks for help, as it does of the host's own programs.
  if (word.quoted || word.text == L"/?") return false;
  std::wstring_view text = word.text;
  if (text.starts_with(L"\\\\?\\")) text.remove_prefix(4);
  return text.substr(lastComponentStart(text)).find_first_of(L"*?") != std::wstring_view::npos;
}

std::vector<std::wstring> matchingNames(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(hostName(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  return names;
}

}  // namespace

std::vector<CommandWord> splitCommandLine(std::wstring_view line) {
  std::vector<CommandWord> words;
  std::size_t i = afterProgramName(line);
  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size()) break;
    CommandWord word;
    bool inQuotes = false;
    while (i < line.size() && (inQuotes || !isBlank(line[i]))) {
      // Backslashes are counted first because their meaning depends on whether a quote follows:
      // a\\"b c" becomes the one word a\b c, while a\"b becomes a"b.
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == L'\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == L'"') {
        // 2n backslashes and a quote: n backslashes, and the quote opens or
        // closes; 2n + 1: n backslashes and a quote character.
        word.text.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          word.text += L'"';
        } else if (inQuotes && i + 1 < line.size() && line[i + 1] == L'"') {
          word.text += L'"';  // "" inside quotes: one quote character
          ++i;
        } else {
          inQuotes = !inQuotes;
          // Stays set after the closing quote, so one quoted part keeps the whole word from
          // expanding. A bare "" still yields an empty word.
          word.quoted = true;
        }
        ++i;
        continue;
      }
      word.text.append(backslashes, L'\\');
      // After backslashes the next character goes back to the loop's test, since it may be a blank
      // that ends the word, or the line may be over.
      if (backslashes == 0) word.text += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<std::wstring> expandWildcards(const std::vector<CommandWord>& words) {
  std::vector<std::wstring> expanded;
  for (const CommandWord& word : words) {
    const std::vector<std::wstring> names =
        holdsWildcard(word) ? matchingNames(word.text) : std::vector<std::wstring>{};
    if (names.empty()) {
      expanded.push_back(word.text);
      continue;
    }
    // The search gives bare names, so the typed directory is put back: data\*.dat becomes
    // data\a.dat, data\b.dat.
    const std::wstring directory = word.text.substr(0, lastComponentStart(word.text));
    for (const std::wstring& name : names) expanded.push_back(directory + name);
  }
  return expanded;
}

}  // namespace tin
