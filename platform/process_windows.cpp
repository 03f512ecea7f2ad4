#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>

#include "platform/pending_temporary.h"
#include "platform/process.h"
#include "platform/wide_text_windows.h"

namespace tin {
namespace {

// What the host's own default handler ends a console program with on Ctrl-C or
// Ctrl-Break: cmd.exe takes it as an interrupted program and asks whether to
// stop the batch file, as a POSIX shell stops its loop for a child killed by
// SIGINT.
constexpr DWORD InterruptedExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT

bool breakHandled = false;

BOOL WINAPI onBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // the host's default
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(error, "^C\r\n", 4, &written, nullptr);
  }
  erasePendingTemporary();
  ExitProcess(InterruptedExitCode);
}

}  // namespace

void guardStandardStreams() {
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE null =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(stream, null);
  }
}

// A Ctrl-C that was ignored when the program started (the inherited "ignore
// Ctrl-C" flag) never reaches the handler, so it stays ignored; Ctrl-Break does.
// Writes to a full disk or a closed pipe fail as calls on Windows: nothing to set up.
void installBreakHandling() { breakHandled = SetConsoleCtrlHandler(onBreak, TRUE) != 0; }

// The handler runs on this thread, at once, rather than on the thread the
// console would start for it; without it the host's default ends the process.
void raiseBreak() {
  if (breakHandled) onBreak(CTRL_C_EVENT);
  ExitProcess(InterruptedExitCode);
}

// The host passes one command line; its own rules (CommandLineToArgvW) split it,
// and the argument goes on as UTF-8, where argv has it in the ANSI code page
// with every other character lost. argv is the process's own when its argument
// is the ANSI form of the host's; an argument list a caller made itself (a test
// running the program's function) is UTF-8 already and taken as it is.
std::string_view firstArgument(int argc, char** argv) {
  const std::string_view given =
      argc >= 2 && argv[1] != nullptr ? std::string_view(argv[1]) : std::string_view();
  static std::string argument;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return given;
  std::string ansi;
  if (count >= 2) {
    const int length = WideCharToMultiByte(CP_ACP, 0, words[1], -1, nullptr, 0, nullptr, nullptr);
    ansi.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    WideCharToMultiByte(CP_ACP, 0, words[1], -1, ansi.data(), length, nullptr, nullptr);
    if (!ansi.empty()) ansi.pop_back();  // the terminating zero
  }
  const bool ownArguments = count == argc && ansi == given;
  if (ownArguments) argument = count >= 2 ? utf8FromWide(words[1]) : std::string();
  LocalFree(words);
  return ownArguments ? std::string_view(argument) : given;
}

}  // namespace tin
