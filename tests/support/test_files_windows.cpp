// Temporary directories and running programs on Windows: CreateProcessW with
// pipes for standard output and error.
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/dos_result.h"
#include "support/test_files.h"

namespace tin::testing {
namespace {

// Gives tests their Windows host: scratch directories, file attributes, sharing holds, and child
// processes whose output and exit code come back as a ProgramRun. Paths and arguments arrive as
// UTF-8 and are widened for the W functions. runProgram repeats runOnce while the process fails to
// start; runOnce builds a quoted command line, starts the child with its output on two pipes,
// drains both, evens out the line ends and then collects the exit code. Helpers for what Windows
// lacks throw, and missingOnHost gives a test the reason beforehand.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures, the second fills. As the length is passed explicitly, no
  // terminating null is counted: the two UTF-8 bytes of one accented letter give a length of 1.
  // Empty text has returned already because the function rejects a length of 0.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length);
  return result;
}

// One argument quoted so that the host's command-line rules give it back unchanged.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  // Length of the current run of backslashes, held back because its meaning depends on what
  // follows: backslashes are literal unless a quote comes after them.
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote each backslash is doubled and one more escapes the quote: one backslash and a
    // quote become three backslashes and a quote. Before any other character the run is written
    // unchanged.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows these, so they are doubled; a folder name ending in one backslash
  // would otherwise escape that quote and swallow the next argument.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// Reads until ReadFile fails or yields nothing, which happens once every write handle of the pipe
// is closed.
void drain(HANDLE pipe, std::string& into) {
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) into.append(chunk, got);
}

// Console lines end with CR LF on Windows. The tests compare the text with LF
// line ends on every host, so CR LF becomes LF here, and an LF without its CR
// is marked so that no comparison can pass over it.
std::string consoleText(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Drops a CR only in front of an LF; a lone CR stays. For example, "a CR LF b LF" becomes "a
    // LF b", then the mark, then LF.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) text += "<LF without CR>";
    text += raw[i];
  }
  return text;
}

// Sets the variables for the child and puts the old values back afterwards.
class EnvironmentChange {
 public:
  // Changes this process's own environment, which the child inherits because runOnce passes
  // CreateProcessW no block of its own. The object must therefore live until that call has
  // returned.
  explicit EnvironmentChange(const std::vector<std::string>& settings) {
    for (const std::string& setting : settings) {
      const std::size_t equals = setting.find('=');
      const std::wstring name = wide(setting.substr(0, equals));
      wchar_t old[32767];
      const DWORD length = GetEnvironmentVariableW(name.c_str(), old, 32767);
      saved_.push_back({name, length > 0 ? std::optional<std::wstring>(old) : std::nullopt});
      SetEnvironmentVariableW(name.c_str(), wide(setting.substr(equals + 1)).c_str());
    }
  }
  ~EnvironmentChange() {
    for (const auto& [name, value] : saved_) {
      // A null value deletes the variable, which undoes a setting that had no earlier value.
      SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }
  }
  EnvironmentChange(const EnvironmentChange&) = delete;
  EnvironmentChange& operator=(const EnvironmentChange&) = delete;

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

}  // namespace

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // CreateDirectoryW fails on a name that exists, so success means that the directory is new and
  // ours. The attempt number gives each try a different name even within one clock tick.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path candidate =
        base / ("tin-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount64()) + "-" + std::to_string(attempt));
    if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
      // Stored with forward slashes, to match the "/" that file() puts before a name.
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code error;
  // Tests give files the read-only attribute; take it away so all can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Windows refuses to delete a file that has the read-only attribute.
    SetFileAttributesW(it->path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path_, error);
}

std::string missingFileText() { return hostErrorText(ERROR_FILE_NOT_FOUND); }

// True for directories as well as files.
bool fileExists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Exit codes of a process that Windows could not set up (a DLL that would not
// load or start): the program's own code never ran.
bool neverRan(DWORD code) {
  return code == 0xC0000142 /* STATUS_DLL_INIT_FAILED */ ||
         code == 0xC0000135 /* STATUS_DLL_NOT_FOUND */ ||
         code == 0xC0000139 /* STATUS_ENTRYPOINT_NOT_FOUND */;
}

// One attempt at running the program. startFailed reports that its code never ran, either because
// CreateProcessW refused or because loading broke off; the caller may then try again without
// repeating any effect of the program.
ProgramRun runOnce(const std::string& program, const std::vector<std::string>& arguments,
                   const ProgramOptions& options, bool& startFailed) {
  startFailed = false;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherited, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherited, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  // Both ends were created inheritable, but the child needs only the write ends; the read ends
  // stay private to this process.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  // Standard input is the null device, so a program that reads it meets end of file at once
  // instead of waiting for a console.
  const HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);

  // CreateProcessW gets no separate application name, so it takes the program from the first word
  // here; the quotes keep a path with spaces whole.
  std::wstring commandLine = quoted(wide(program));
  for (const std::string& argument : arguments) commandLine += L" " + quoted(wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION child{};
  const std::wstring directory = wide(options.workingDirectory);
  BOOL started;
  DWORD startError = 0;
  {
    const EnvironmentChange environment(options.environment);
    started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             directory.empty() ? nullptr : directory.c_str(), &startup, &child);
    // Putting the variables back calls other system functions, which could overwrite the error
    // code.
    if (!started) startError = GetLastError();  // before the environment is put back
  }
  // The child has its own copies by now. Ours must go before the draining starts, or the pipes
  // would never end and drain would wait forever.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  ProgramRun run;
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    run.exitCode = 127;
    run.err = "cannot start " + program + ": error " + std::to_string(startError) + "\n";
    startFailed = true;
    return run;
  }
  // Both pipes are drained together so that neither can fill up and block the child.
  std::thread errors(drain, errRead, std::ref(run.err));
  drain(outRead, run.out);
  errors.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  if (!options.outputIsData) run.out = consoleText(run.out);
  run.err = consoleText(run.err);
  const DWORD waited =
      WaitForSingleObject(child.hProcess, static_cast<DWORD>(options.timeoutSeconds) * 1000);
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 1);
    run.exitCode = -2;  // a hang
  } else {
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    run.exitCode = static_cast<int>(code);
    // The code alone is not proof, since a program may exit with any number; output shows that it
    // did run, and then it must not be run again.
    startFailed = neverRan(code) && run.out.empty();
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return run;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const ProgramOptions& options) {
  // Refused outright, since a run without the limit would not test what was asked for.
  if (options.fileSizeLimit) throw std::runtime_error("Windows has no file-size limit");
  // Under Wine on a busy machine a process now and then fails to start at all;
  // that says nothing of the program, so the start is tried again.
  constexpr int Attempts = 3;
  // The last attempt's result is returned even when it failed to start, so a program that is
  // missing gives 127 and its message after three tries and two pauses.
  for (int attempt = 1;; ++attempt) {
    bool startFailed = false;
    ProgramRun run = runOnce(program, arguments, options, startFailed);
    if (!startFailed || attempt == Attempts) return run;
    Sleep(200);
  }
}

// An empty answer stands for the two features that Windows does have, sharing modes and the
// read-only attribute.
std::string missingOnHost(HostFeature feature) {
  switch (feature) {
    case HostFeature::FileSizeLimit:
      return "Windows has no per-process file-size limit";
    case HostFeature::Fifo:
      return "Windows has no named pipes in the file system";
    case HostFeature::PosixPermissions:
      return "Windows has no POSIX permission bits (the read-only attribute stands in)";
    case HostFeature::Signals:
      return "Windows has no signals (Ctrl-C is a console event)";
    case HostFeature::CaseSensitiveNames:
      return "Windows names ignore letter case: \"sub\" and \"Sub\" are one directory";
    case HostFeature::PosixShell:
      return "no POSIX shell on Windows";
    case HostFeature::ProcessMemoryFile:
      return "Windows has no /proc/self/mem";
    case HostFeature::SharingModes:
    case HostFeature::ReadOnlyAttribute:
      break;
  }
  return {};
}

void makeReadOnly(const std::string& path) {
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  // The attribute is added to those already set, so the others survive.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
    throw std::runtime_error("cannot make " + path + " read-only");
  }
}

void makeFifo(const std::string& path) {
  throw std::runtime_error("no named pipe can stand in the file system at " + path);
}

char hostSeparator() { return '\\'; }

// No run changes user on this host, so a copy would serve nothing.
std::string programForEveryUser(const std::string& program) { return program; }

// The platform layer keeps a HANDLE in File::descriptor.
bool inheritedByChildren(int descriptor) {
  DWORD flags = 0;
  // Widened to pointer size first, as a HANDLE is larger than an int on 64-bit Windows.
  const auto handle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor));
  return GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
}

FileSizeLimit::FileSizeLimit(std::uint64_t) {
  throw std::runtime_error("Windows has no file-size limit");
}

FileSizeLimit::~FileSizeLimit() = default;

DenyAllLock::DenyAllLock(const std::string& path) {
  // A share mode of 0 makes other opens fail while this handle is open. The file must exist
  // already.
  const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot lock " + path);
  handle_ = handle;
}

DenyAllLock::~DenyAllLock() { CloseHandle(static_cast<HANDLE>(handle_)); }

ReadSharingHold::ReadSharingHold(const std::string& path) {
  // Others may still open the file for reading, but opening it to write or delete fails until the
  // handle is closed.
  const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path);
  handle_ = handle;
}

ReadSharingHold::~ReadSharingHold() { CloseHandle(static_cast<HANDLE>(handle_)); }

// Converted to int just as runOnce converts exit codes, so the two compare equal although the
// value is negative.
int interruptedExitCode() { return static_cast<int>(0xC000013Au); }

// Built from wide text because a path made from a plain std::string would be read in the system's
// code page, not as UTF-8.
std::filesystem::path fileSystemPath(const std::string& path) {
  return std::filesystem::path(wide(path));
}

std::string utf8Name(const std::filesystem::path& path) {
  // u8string yields char8_t, which does not convert to std::string by itself, so the bytes are
  // copied one by one.
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace tin::testing
