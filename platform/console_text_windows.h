// Bytes written to a real console on Windows: a console shows characters, not
// bytes, so UTF-8 (as Linux collections bring it) would show as code-page
// garbage. Used inside platform/ on Windows only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos_result.h"

namespace tin {

// Every valid UTF-8 sequence as its character; every other byte as code page
// `codePage` shows it (the console's own, GetConsoleOutputCP()).
std::wstring consoleTextFromBytes(std::string_view bytes, unsigned codePage);

// How many bytes at the end of `bytes` begin a UTF-8 sequence that the next
// bytes may still complete (0 to 3).
std::size_t unfinishedUtf8Tail(std::string_view bytes);

// Whether `handle` is a real console. Redirected output (a file, a pipe) is not,
// and takes the bytes as they are.
bool isConsole(void* handle);

// Writes `bytes` to the console `handle` as consoleTextFromBytes shows them. A
// sequence cut at the end waits for the next write to the console.
DosResult writeConsoleBytes(void* handle, std::string_view bytes);

}  // namespace tin
