// Console lines on Windows end with CR LF. Redirected output gets the bytes as
// they are, as on Linux; a real console gets them through WriteConsoleW, so
// that the UTF-8 of '■' and of a name shows as those characters whatever the
// console's code page.
#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/wide_text_windows.h"

namespace tin {
namespace {

void writeLine(DWORD stream, std::string_view text) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  std::string line(text.substr(0, ConsoleLineCapacity));
  line += consoleLineEnd();
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = wideFromUtf8(line);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::size_t done = 0;
  while (done < line.size()) {
    DWORD put = 0;
    if (!WriteFile(handle, line.data() + done, static_cast<DWORD>(line.size() - done), &put,
                   nullptr) ||
        put == 0) {
      return;
    }
    done += put;
  }
}

}  // namespace

std::string_view consoleLineEnd() { return "\r\n"; }

void showLine(std::string_view text) { writeLine(STD_OUTPUT_HANDLE, text); }

void showFailure(std::string_view text) { writeLine(STD_ERROR_HANDLE, text); }

}  // namespace tin
