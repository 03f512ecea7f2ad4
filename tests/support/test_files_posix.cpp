// Temporary directories and running programs on POSIX: fork, exec, pipes.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/test_files.h"

namespace tin::testing {

// Gives tests their POSIX host: scratch directories, file modes and limits, and child processes
// whose output and exit code come back as a ProgramRun. runProgram forks, and the child sets its
// directory, limits, user and environment before it execs, while the parent drains two pipes up to
// a deadline and then reaps the child. When root runs a program unprivileged, programForEveryUser
// first supplies a path that the lesser user can reach. The sharing-mode holds throw here, so a
// test asks missingOnHost before it makes one.
TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/tin-test-XXXXXX";
  // mkdtemp writes the unique name over the X's in place, so pattern is the real path only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Tests make files read-only; give the owner write access back so all can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // A directory gets its rights back before the increment descends into it; without them the
    // walk could not list what is inside.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
  }
  std::filesystem::remove_all(path_, error);
}

// False also when a parent directory may not be searched, or when a symbolic link points at
// nothing.
bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string missingFileText() { return std::strerror(ENOENT); }

namespace {

// Appends until end of file. A read error other than EINTR ends it the same way, keeping what came
// before.
void readAll(int descriptor, std::string& into) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    into.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

ProgramRun runProgram(const std::string& requested, const std::vector<std::string>& arguments,
                      const ProgramOptions& options) {
  // Chosen before the fork, so that the copy is recorded in this process and later runs find it
  // again.
  const std::string program =
      options.unprivileged && geteuid() == 0 ? programForEveryUser(requested) : requested;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    // The child leaves by _exit, not exit: exit would flush stdio buffers copied from the parent
    // and run static destructors, among them the one that deletes the programs directory. 126
    // means that the setup failed, 127 that exec did.
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
      _exit(126);
    if (options.fileSizeLimit) {
      // An ignored signal stays ignored across exec, as the limit stays in force, so a write past
      // the limit fails with EFBIG instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit) {
      const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.unprivileged && geteuid() == 0) {
      const std::vector<gid_t> groups(options.extraGroups.begin(), options.extraGroups.end());
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups or group id.
      if (setgroups(groups.size(), groups.data()) != 0 || setgid(UnprivilegedUser) != 0 ||
          setuid(UnprivilegedUser) != 0) {
        _exit(126);
      }
    }
    for (const std::string& setting : options.environment)
      putenv(const_cast<char*>(setting.c_str()));
    // TIN_TEST_WRAPPER (say, "valgrind -q --error-exitcode=99") runs our programs under a tool.
    std::vector<std::string> wrapper;
    // Read after the settings above are in place, so a run's own environment can name the wrapper
    // too. The text is split at white space only, quotes mean nothing, and programs under /bin/
    // run bare.
    if (const char* text = std::getenv("TIN_TEST_WRAPPER");
        text && program.rfind("/bin/", 0) != 0) {
      std::istringstream words(text);
      for (std::string word; words >> word;) wrapper.push_back(word);
    }
    // Holds pointers into wrapper, program and arguments, so wrapper must be complete by now. With
    // the wrapper "valgrind -q" it reads valgrind, -q, program, arguments, and execvp looks for
    // valgrind along PATH.
    std::vector<char*> argv;
    for (std::string& word : wrapper) argv.push_back(word.data());
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or the pipes would never report end of file after the
  // child is gone.
  close(outPipe[1]);
  close(errPipe[1]);

  ProgramRun run;
  // Both pipes are drained together so that neither can fill up and block the child.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  // Pipes that have not reached their end yet; the loop finishes when both have.
  int open = 2;
  bool killed = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor, which is how a finished pipe drops out. A hang-up also
      // sets revents, and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[65536];
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Pipes are still open here only after a timeout or a failed poll; what they still hold is kept,
  // so a hang shows its partial output.
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd >= 0) {
      readAll(fds[i].fd, *sinks[i]);
      close(fds[i].fd);
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested first, because the SIGKILL sent above would otherwise read as 128 + 9 = 137, like a
  // kill from elsewhere.
  if (killed) {
    run.exitCode = -2;  // a hang
  } else if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.exitCode = 128 + WTERMSIG(status);
  }
  return run;
}

std::string missingOnHost(HostFeature feature) {
  switch (feature) {
    case HostFeature::SharingModes:
      return "POSIX hosts have no sharing modes";
    case HostFeature::ReadOnlyAttribute:
      return "POSIX hosts have no read-only attribute (the owner-write bit stands in)";
    case HostFeature::FileSizeLimit:
    case HostFeature::Fifo:
    case HostFeature::PosixPermissions:
    case HostFeature::Signals:
    case HostFeature::CaseSensitiveNames:
    case HostFeature::PosixShell:
      break;
    case HostFeature::ProcessMemoryFile:
      if (!fileExists("/proc/self/mem")) return "no /proc/self/mem";
      break;
  }
  return {};
}

void makeReadOnly(const std::string& path) {
  if (chmod(path.c_str(), 0444) != 0) throw std::runtime_error("cannot chmod " + path);
}

void makeFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("cannot make the pipe " + path);
}

char hostSeparator() { return '/'; }

// Returns a path that UnprivilegedUser can execute. System programs are taken as they are; others
// are copied once and remembered by the path asked for.
std::string programForEveryUser(const std::string& program) {
  // Made before the first unprivileged run and gone with the test process.
  static const TempDir programs;
  static std::map<std::string, std::string> copies;
  if (program.starts_with("/bin/") || program.starts_with("/usr/")) return program;
  if (const auto found = copies.find(program); found != copies.end()) return found->second;
  // mkdtemp makes the directory with mode 0700, which would shut the other user out.
  if (chmod(programs.path().c_str(), 0755) != 0) {
    throw std::runtime_error("cannot chmod " + programs.path());
  }
  // Each in a folder of its own, under its own name.
  const std::string folder = programs.file(std::to_string(copies.size()));
  std::filesystem::create_directory(folder);
  if (chmod(folder.c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + folder);
  const std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + copy);
  return copies[program] = copy;
}

// A descriptor that is not open counts as not inherited.
bool inheritedByChildren(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) == 0;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  previousSoft_ = previous.rlim_cur;
  previousHard_ = previous.rlim_max;
  // Only the soft limit is lowered. A process without privileges cannot raise its hard limit
  // again, so lowering that too would keep the destructor from restoring the old value.
  const rlimit limit{bytes, previous.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  const rlimit previous{previousSoft_, previousHard_};
  setrlimit(RLIMIT_FSIZE, &previous);
}

DenyAllLock::DenyAllLock(const std::string& path) {
  throw std::runtime_error("no sharing modes here to lock " + path);
}

DenyAllLock::~DenyAllLock() = default;

ReadSharingHold::ReadSharingHold(const std::string& path) {
  throw std::runtime_error("no sharing modes here to hold " + path);
}

ReadSharingHold::~ReadSharingHold() = default;

// Matches what runProgram reports for a child ended by SIGINT: 128 + 2 = 130.
int interruptedExitCode() { return 128 + SIGINT; }

// The host takes a path's bytes as they are.
std::filesystem::path fileSystemPath(const std::string& path) { return path; }

std::string utf8Name(const std::filesystem::path& path) { return path.string(); }

}  // namespace tin::testing
