// Small helpers for tests that work with real files: a temporary directory that
// cleans up after itself, whole-file reads and writes, and running a program.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
  bool unprivileged = false;                   // run as UnprivilegedUser when the tests run as root
};

// The user and group id a root test drops to ("nobody"), so that permissions hold.
inline constexpr unsigned UnprivilegedUser = 65534;

// Runs `program` with `arguments` and waits for it. When the environment holds
// TIN_TEST_WRAPPER, the program runs under that command (a memory checker).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const ProgramOptions& options);

}  // namespace tin::testing
