// Small helpers for tests that work with real files: a temporary directory that
// cleans up after itself, whole-file reads and writes, and running a program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tin::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Paths in the tests are UTF-8 on every host: these give the host's form and
// take a name back from it.
std::filesystem::path fileSystemPath(const std::string& path);
std::string utf8Name(const std::filesystem::path& path);

void writeFileBytes(const std::string& path, const Bytes& bytes);
void writeFileText(const std::string& path, const std::string& text);
// The file's bytes, or nothing when it does not exist.
std::optional<Bytes> readFileBytes(const std::string& path);
std::optional<std::string> readFileText(const std::string& path);
bool fileExists(const std::string& path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> listDirectory(const std::string& path);

struct ProgramRun {
  int exitCode = -1;  // the exit code, or 128 + signal when a signal ended it
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::string workingDirectory;
  std::optional<std::uint64_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  std::vector<std::string> environment;        // NAME=value added to the environment
  int timeoutSeconds = 60;                     // killed (SIGKILL) after this long
  // Run as UnprivilegedUser when the tests run as root, from the program's
  // copy that every user may run (programForEveryUser).
  bool unprivileged = false;
  std::vector<unsigned> extraGroups;               // supplementary groups of an unprivileged run
  std::optional<std::uint64_t> addressSpaceLimit;  // RLIMIT_AS in bytes (POSIX)
  // Standard output carries a file's bytes, not console lines: it is taken as
  // it comes on every host (console lines end with CR LF on some).
  bool outputIsData = false;
};

// The options of a run in `directory`, everything else as usual.
inline ProgramOptions inDirectory(const std::string& directory) {
  ProgramOptions options;
  options.workingDirectory = directory;
  return options;
}

// Faults that some hosts have no form of. A test of one asks first and skips,
// printing the reason, where the host lacks it.
enum class HostFeature : std::uint8_t {
  FileSizeLimit,       // RLIMIT_FSIZE: a full disk made to order
  Fifo,                // a named pipe where a file should be
  PosixPermissions,    // mode bits such as 0444 or a directory without search permission
  Signals,             // SIGINT sent to a running program
  SharingModes,        // another process's open refusing ours
  ReadOnlyAttribute,   // FILE_ATTRIBUTE_READONLY
  CaseSensitiveNames,  // "sub" and "Sub" side by side in one directory
  PosixShell,          // /bin/sh for pipelines around a program
  ProcessMemoryFile,   // /proc/self/mem: a file that opens but whose first read the system refuses
};
// Empty when the host has `feature`; otherwise why a test of it cannot run here.
std::string missingOnHost(HostFeature feature);

// Skips the running test, with the reason, where the host lacks a feature.
#define TIN_SKIP_WITHOUT(feature)                                              \
  if (const std::string tinMissing =                                           \
          ::tin::testing::missingOnHost(::tin::testing::HostFeature::feature); \
      !tinMissing.empty())                                                     \
  GTEST_SKIP() << tinMissing

// The host's ways of making a file read-only (mode 0444 or the read-only
// attribute) and a directory.
void makeReadOnly(const std::string& path);
void makeDirectory(const std::string& path);
// A named pipe; only where the host has them (HostFeature::Fifo).
void makeFifo(const std::string& path);
bool isDirectory(const std::string& path);
// The system's words for a file that is not there (ENOENT, ERROR_FILE_NOT_FOUND),
// as the programs put them in a message.
std::string missingFileText();
// A file-size limit for this process, SIGXFSZ ignored, lifted again at the end
// of the scope. Only where the host has one (HostFeature::FileSizeLimit).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t previousSoft_ = 0;
  std::uint64_t previousHard_ = 0;
};

// An open of `path` by this process that denies every other open (deny-all
// sharing), until the end of the scope. Only where the host has sharing
// modes (HostFeature::SharingModes).
class DenyAllLock {
 public:
  explicit DenyAllLock(const std::string& path);
  ~DenyAllLock();
  DenyAllLock(const DenyAllLock&) = delete;
  DenyAllLock& operator=(const DenyAllLock&) = delete;

 private:
  void* handle_ = nullptr;
};

// An open of `path` by this process for reading that shares reading only, as
// the most common kind of reader holds a file, until the end of the scope.
// Only where the host has sharing modes (HostFeature::SharingModes).
class ReadSharingHold {
 public:
  explicit ReadSharingHold(const std::string& path);
  ~ReadSharingHold();
  ReadSharingHold(const ReadSharingHold&) = delete;
  ReadSharingHold& operator=(const ReadSharingHold&) = delete;

 private:
  void* handle_ = nullptr;
};

// The exit code of a program that Ctrl-C ended: 128 + SIGINT from a POSIX
// shell's view, STATUS_CONTROL_C_EXIT on Windows.
int interruptedExitCode();

// Whether a child process gets the open file of File::descriptor.
bool inheritedByChildren(int descriptor);
// The separator the host's own paths use ('/' or '\\').
char hostSeparator();

// The user and group id a root test drops to ("nobody"), so that permissions hold.
inline constexpr unsigned UnprivilegedUser = 65534;

// A copy of `program` that every user may run, made once per program for the
// whole test process: the build tree may lie where another user cannot reach
// (a checkout in a folder of mode 0700). runProgram runs it in the program's
// place for every unprivileged run; a test that starts a program through a
// shell names it itself. On a host without users, the program itself.
std::string programForEveryUser(const std::string& program);

// Runs `program` with `arguments` and waits for it. When the environment holds
// TIN_TEST_WRAPPER, the program runs under that command (a memory checker).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const ProgramOptions& options);

}  // namespace tin::testing
