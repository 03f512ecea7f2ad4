#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <new>
#include <string>

#include "platform/command_line_windows.h"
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

// Ctrl-C and Ctrl-Break, and the console closed, a logoff or a shutdown, which
// end the program as surely: the temporaries go in every case, "^C" only for a
// key typed.
BOOL WINAPI onBreak(DWORD event) {
  const bool typed = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  const bool ending =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (!typed && !ending) return FALSE;  // the host's default
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (typed && error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(error, "^C\r\n", 4, &written, nullptr);
  }
  erasePendingTemporary();
  ExitProcess(InterruptedExitCode);
}

// The line shown when memory runs out, ready before it is needed.
std::string outOfMemoryLine;

// Called by operator new when it cannot allocate: the run ends as on any other
// failure, without unwinding through code that expects results, not exceptions.
void onOutOfMemory() {
  erasePendingTemporary();
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(error, outOfMemoryLine.data(), static_cast<DWORD>(outOfMemoryLine.size()), &written,
              nullptr);
  }
  ExitProcess(1);
}

}  // namespace

void installOutOfMemoryHandling(std::string_view line) {
  outOfMemoryLine = std::string(line) + "\r\n";
  std::set_new_handler(onOutOfMemory);
}

void endForLackOfMemory() {
  if (!outOfMemoryLine.empty()) onOutOfMemory();
}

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

// Writes to a closed pipe fail as calls here; endIfReaderGone takes them.
void endQuietlyWhenReaderGoes() {}

// The host has no signal for it: the program ends quietly with success, as
// the host's own commands and shell pipelines do when the reader stops early.
void endIfReaderGone() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      GetFileType(output) != FILE_TYPE_PIPE) {
    return;
  }
  DWORD written = 0;
  if (WriteFile(output, "", 0, &written, nullptr)) return;
  const DWORD error = GetLastError();
  if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) ExitProcess(0);
}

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
// running the program's function) is UTF-8 already and taken as it is. The
// host's programs expand their own wildcards (cmd passes "*.dat" as typed),
// so the words of the process's own command line are expanded here.
namespace {

std::string ansiFromWide(LPCWSTR wide) {
  const int length = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string ansi(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi.data(), length, nullptr, nullptr);
  if (!ansi.empty()) ansi.pop_back();  // the terminating zero
  return ansi;
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> given;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) given.emplace_back(argv[i]);
  int count = 0;
  LPWSTR* hostWords = CommandLineToArgvW(GetCommandLineW(), &count);
  if (hostWords == nullptr) return given;
  bool ownArguments = count == argc;
  for (int i = 1; ownArguments && i < count; ++i) {
    ownArguments = ansiFromWide(hostWords[i]) == given[static_cast<std::size_t>(i - 1)];
  }
  std::vector<CommandWord> words = splitCommandLine(GetCommandLineW());
  // Where our split differs from the host's, the host's words stand, none quoted.
  bool sameSplit = words.size() + 1 == static_cast<std::size_t>(count);
  for (int i = 1; sameSplit && i < count; ++i) sameSplit = words[i - 1].text == hostWords[i];
  if (!sameSplit) {
    words.clear();
    for (int i = 1; i < count; ++i) words.push_back({hostWords[i], false});
  }
  LocalFree(hostWords);
  if (!ownArguments) return given;
  std::vector<std::string> arguments;
  for (const std::wstring& word : expandWildcards(words)) arguments.push_back(utf8FromWide(word));
  return arguments;
}

std::string_view firstArgument(int argc, char** argv) {
  static std::string argument;
  const std::vector<std::string> arguments = programArguments(argc, argv);
  argument = arguments.empty() ? std::string() : arguments.front();
  return argument;
}

}  // namespace tin
