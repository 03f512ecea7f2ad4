// Both programs on a shared machine: run by root in a directory that every user
// may write, with links and files planted there by another user; ended from
// outside by a signal; short of memory; under a narrow umask; replacing files
// that carry set-ID bits or a shared group. Nothing the run does not own may
// change, and nothing may be created through a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reliability/sayings_fixture.h"
#include "support/legacy_datafile.h"
#include "support/test_files.h"

namespace tin::testing {
namespace {

const std::string Square = "\xE2\x96\xA0 ";
const std::string Secret = "root's own secret\n";

// UNTIN names its files by their full path, in capitals.
std::string shownPath(const std::string& directory, const std::string& name) {
  std::string path = std::filesystem::canonical(directory).string() + "/" + name;
  for (char& c : path) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return path;
}

// What a file is, down to its owner, mode and bytes (a link: where it points).
struct Entry {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  nlink_t links = 0;
  std::string content;
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot snapshot(const std::string& directory) {
  Snapshot entries;
  for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string path = item.path().string();
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    Entry entry{info.st_mode, info.st_uid, info.st_gid, info.st_nlink, {}};
    if (S_ISLNK(info.st_mode)) {
      entry.content = std::filesystem::read_symlink(item.path()).string();
    } else if (S_ISREG(info.st_mode)) {
      entry.content = readFileText(path).value_or("");
    }
    entries[path.substr(directory.size())] = entry;
  }
  return entries;
}

std::string differences(const Snapshot& before, const Snapshot& after) {
  std::string text;
  for (const auto& [name, entry] : before) {
    const auto found = after.find(name);
    if (found == after.end()) {
      text += name + " is gone; ";
    } else if (!(found->second == entry)) {
      text += name + " changed; ";
    }
  }
  for (const auto& [name, entry] : after) {
    if (!before.contains(name)) text += name + " is new; ";
  }
  return text;
}

bool runningAsRoot() { return geteuid() == 0; }

void plantAs(const std::string& path, uid_t owner) {
  ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
}

// A directory of mode 1777 that root owns, as /tmp is, beside a private one
// (0700) that holds root's secret and an empty ssh directory.
struct SharedSetting {
  TempDir dir;
  std::string shared = dir.file("shared");
  std::string secret = dir.file("private/secret");
  std::string missingKeys = dir.file("private/ssh/authorized_keys");

  SharedSetting() {
    makeDirectory(shared);
    chmod(shared.c_str(), 01777);
    makeDirectory(dir.file("private"));
    chmod(dir.file("private").c_str(), 0700);
    makeDirectory(dir.file("private/ssh"));
    chmod(dir.file("private/ssh").c_str(), 0700);
    writeFileText(secret, Secret);
    chmod(secret.c_str(), 0600);
  }
};

enum class Plant { LinkToSecret, DanglingLink, LinkToDirectory, PlainFile, HardLinkedFile };

struct PlantCase {
  const char* what;
  bool baking;       // TinFill fun, else UNTIN old
  const char* name;  // where the plant goes
  Plant plant;
  uid_t planter;
  bool followed;  // the run succeeds and writes through the link
};

void plant(const SharedSetting& setting, const PlantCase& c) {
  const std::string path = setting.shared + "/" + c.name;
  switch (c.plant) {
    case Plant::LinkToSecret:
      ASSERT_EQ(symlink(setting.secret.c_str(), path.c_str()), 0);
      break;
    case Plant::DanglingLink:
      ASSERT_EQ(symlink(setting.missingKeys.c_str(), path.c_str()), 0);
      break;
    case Plant::LinkToDirectory:
      ASSERT_EQ(symlink(setting.dir.file("private").c_str(), path.c_str()), 0);
      break;
    case Plant::PlainFile:
      writeFileText(path, "planted\n");
      break;
    case Plant::HardLinkedFile:
      writeFileText(path, "planted\n");
      ASSERT_EQ(link(path.c_str(), (setting.shared + "/kept").c_str()), 0);
      break;
  }
  plantAs(path, c.planter);
}

constexpr uid_t Root = 0;
constexpr uid_t Nobody = UnprivilegedUser;

TEST(SharedDirectory, NothingPlantedThereIsFollowedOrWritten) {
  if (!runningAsRoot()) GTEST_SKIP() << "plants files as another user: needs root";
  const Bytes datafile = referenceDatafile();
  const Bytes text = referenceText();
  const PlantCase cases[] = {
      {"another user's link to a root-only file as the datafile", true, "FUN.TIN",
       Plant::LinkToSecret, Nobody, false},
      {"another user's dangling link as the datafile", true, "FUN.TIN", Plant::DanglingLink, Nobody,
       false},
      {"another user's link to a directory as the datafile", true, "FUN.TIN",
       Plant::LinkToDirectory, Nobody, false},
      {"another user's link to a root-only file as the text file", false, "OLD.Dat",
       Plant::LinkToSecret, Nobody, false},
      {"another user's dangling link as the text file", false, "OLD.Dat", Plant::DanglingLink,
       Nobody, false},
      {"another user's link to a directory as the text file", false, "OLD.Dat",
       Plant::LinkToDirectory, Nobody, false},
      {"another user's link to a root-only file as the work file", true, "FUN.$$$",
       Plant::LinkToSecret, Nobody, false},
      {"another user's dangling link as the work file", true, "FUN.$$$", Plant::DanglingLink,
       Nobody, false},
      {"another user's link to a directory as the work file", true, "FUN.$$$",
       Plant::LinkToDirectory, Nobody, false},
      {"another user's work file", true, "FUN.$$$", Plant::PlainFile, Nobody, false},
      {"another user's work file with a second name", true, "FUN.$$$", Plant::HardLinkedFile,
       Nobody, false},
      // Root's own links: followed where they end at a regular file, and only there.
      {"root's link to a root-only file as the datafile", true, "FUN.TIN", Plant::LinkToSecret,
       Root, true},
      {"root's dangling link as the datafile", true, "FUN.TIN", Plant::DanglingLink, Root, false},
      {"root's link to a directory as the datafile", true, "FUN.TIN", Plant::LinkToDirectory, Root,
       false},
      {"root's link to a root-only file as the text file", false, "OLD.Dat", Plant::LinkToSecret,
       Root, true},
      {"root's dangling link as the text file", false, "OLD.Dat", Plant::DanglingLink, Root, false},
      {"root's link to a directory as the text file", false, "OLD.Dat", Plant::LinkToDirectory,
       Root, false},
      {"root's link to a root-only file as the work file", true, "FUN.$$$", Plant::LinkToSecret,
       Root, false},
      {"root's work file with a second name", true, "FUN.$$$", Plant::HardLinkedFile, Root, false},
  };
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.what);
    SharedSetting setting;
    if (c.baking) {
      writeFileText(setting.shared + "/fun.dat", Collection);
    } else {
      writeLegacyDatafile(setting.shared + "/OLD.TIN", earlierSayings());
    }
    plant(setting, c);
    const Snapshot before = snapshot(setting.dir.path());
    const ProgramRun run = runProgram(c.baking ? TINFILL_PATH : UNTIN_PATH,
                                      {c.baking ? "fun" : "old"}, inDirectory(setting.shared));
    Snapshot after = snapshot(setting.dir.path());
    const std::string name = c.name;
    if (c.followed) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(readFileBytes(setting.secret), c.baking ? datafile : text);
      // The file written through the link keeps its owner and mode; UNTIN keeps
      // the earlier text as root's own second name of it, the .BAK.
      after["/private/secret"].content = Secret;
      if (!c.baking) after.erase("/shared/OLD.BAK");
      EXPECT_EQ(differences(before, after), "");
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    if (name == "FUN.$$$") {
      EXPECT_EQ(run.err, "Couldn't create FUN.$$$\n");
    } else if (name == "FUN.TIN") {
      EXPECT_EQ(run.err, "Couldn't write header.. Disk full?\n");
      // A failed datafile leaves the work file with every body, as it always has.
      EXPECT_TRUE(after.contains("/shared/FUN.$$$"));
      EXPECT_EQ(after["/shared/FUN.$$$"].mode & 07777, 0600u);
      after.erase("/shared/FUN.$$$");
    } else {
      EXPECT_EQ(run.err, Square + "Couldn't create " + shownPath(setting.shared, "OLD") + ".Dat\n");
    }
    EXPECT_EQ(differences(before, after), "");
  }
}

// Runs `program` in `directory` with the spy preloaded and `settings` for it.
ProgramRun runWithSpy(const std::string& program, const std::string& argument,
                      const std::string& directory, std::vector<std::string> settings,
                      const std::string& shellPrefix = "umask 022; ") {
  ProgramOptions options = inDirectory(directory);
  options.environment = {std::string("LD_PRELOAD=") + MID_RUN_SPY_PATH,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  for (std::string& setting : settings) options.environment.push_back(std::move(setting));
  return runProgram("/bin/sh", {"-c", shellPrefix + "exec '" + program + "' " + argument}, options);
}

std::vector<std::string> temporariesIn(const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : listDirectory(directory)) {
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Every file a program makes is its owner's alone until it takes its name,
// whatever the umask and whatever the file it replaces allows.
TEST(PrivateFiles, EveryFileARunMakesIsPrivateUntilTheRename) {
  struct Case {
    bool baking;
    std::vector<std::string> made;  // name prefixes of the files the run makes
  };
  for (const Case& c : {Case{true, {"FUN.$$$", "FUN.TIN.tmp-"}}, Case{false, {"OLD.Dat.tmp-"}}}) {
    SCOPED_TRACE(c.baking ? "TinFill" : "UNTIN");
    TempDir dir;
    const std::string output = dir.file(c.baking ? "FUN.TIN" : "OLD.Dat");
    if (c.baking) {
      writeFileText(dir.file("fun.dat"), Collection);
    } else {
      writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
    }
    writeFileText(output, "earlier\n");
    chmod(output.c_str(), 0644);
    TempDir notes;
    const std::string modes = notes.file("modes");
    const ProgramRun run =
        runWithSpy(c.baking ? TINFILL_PATH : UNTIN_PATH, c.baking ? "fun" : "old", dir.path(),
                   {"TIN_SPY_MODES=" + modes});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string seen = readFileText(modes).value_or("");
    for (const std::string& prefix : c.made) {
      const std::size_t at = seen.find(prefix);
      ASSERT_NE(at, std::string::npos) << prefix << " not seen during the run: " << seen;
      const std::size_t space = seen.find(' ', at);
      EXPECT_EQ(seen.substr(space + 1, seen.find('\n', space) - space - 1), "600")
          << prefix << " during the run: " << seen;
    }
    // The new file takes the earlier one's mode at the rename.
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
  }
}

// A file swapped in under the output name after the checks is no file the
// checks looked at: the commit leaves it, and the temporary goes.
TEST(ChecksAtTheCommit, AFileSwappedInUnderTheNameStays) {
  struct Case {
    const char* what;
    bool baking;
    bool earlier;  // an earlier output under the name at the start
  };
  const Case cases[] = {
      {"a datafile replacing an earlier one", true, true},
      {"a datafile where there was none", true, false},
      {"a text file replacing an earlier one", false, true},
      {"a text file where there was none", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = c.baking ? "FUN.TIN" : "OLD.Dat";
    if (c.baking) {
      writeFileText(dir.file("fun.dat"), Collection);
    } else {
      writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
    }
    if (c.earlier) writeFileText(dir.file(name), "earlier\n");
    writeFileText(dir.file("swapped"), "read-only, swapped in\n");
    makeReadOnly(dir.file("swapped"));
    const ProgramRun run =
        runWithSpy(c.baking ? TINFILL_PATH : UNTIN_PATH, c.baking ? "fun" : "old", dir.path(),
                   {"TIN_SPY_SWAP=swapped:" + name});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.baking ? "Couldn't write header.. Disk full?\n"
                                : Square + "Couldn't write " + shownPath(dir.path(), "OLD") +
                                      ".Dat.. Disk full?\n");
    EXPECT_EQ(readFileText(dir.file(name)), "read-only, swapped in\n");
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
  }
}

struct EndingSignal {
  int number;
  const char* name;
};
const EndingSignal EndingSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

// No core file from SIGQUIT in the test's folders.
void noCoreFiles() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// A signal while the output is being written: the temporary goes, the earlier
// file stays, and the program dies of that same signal, without "^C".
TEST(EndingSignals, WhileWritingTheTemporaryGoesAndTheEarlierFileStays) {
  noCoreFiles();
  for (const EndingSignal& signal : EndingSignals) {
    for (const bool baking : {true, false}) {
      SCOPED_TRACE(std::string(signal.name) + (baking ? ", TinFill" : ", UNTIN"));
      TempDir dir;
      const std::string name = baking ? "FUN.TIN" : "OLD.Dat";
      if (baking) {
        writeFileText(dir.file("fun.dat"), Collection);
      } else {
        writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
      }
      writeFileText(dir.file(name), "earlier\n");
      auto namesBefore = listDirectory(dir.path());
      const ProgramRun run =
          runWithSpy(baking ? TINFILL_PATH : UNTIN_PATH, baking ? "fun" : "old", dir.path(),
                     {"TIN_SPY_SIGNAL=" + std::to_string(signal.number)});
      EXPECT_EQ(run.exitCode, 128 + signal.number);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(readFileText(dir.file(name)), "earlier\n");
      // The datafile's step had begun: the work file holds every body, and stays as after a
      // failure.
      if (baking) namesBefore.push_back("FUN.$$$");
      std::sort(namesBefore.begin(), namesBefore.end());
      EXPECT_EQ(listDirectory(dir.path()), namesBefore);
    }
  }
}

TEST(EndingSignals, ASignalIgnoredAtStartStaysIgnored) {
  TempDir dir;
  writeFileText(dir.file("fun.dat"), Collection);
  const ProgramRun run =
      runWithSpy(TINFILL_PATH, "fun", dir.path(), {"TIN_SPY_SIGNAL=" + std::to_string(SIGTERM)},
                 "trap '' TERM; ");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileBytes(dir.file("FUN.TIN")), referenceDatafile());
}

// A signal while TinFill still reads its text file (from a FIFO that never
// ends): the work file, which does not hold every body yet, goes too.
TEST(EndingSignals, WhileReadingTheWorkFileGoes) {
  noCoreFiles();
  std::string cookies;
  for (int i = 0; i < 40000; ++i) cookies += "Cookie number " + std::to_string(i) + "\r\n\r\n";
  for (const EndingSignal& signal : EndingSignals) {
    SCOPED_TRACE(signal.name);
    TempDir dir;
    TempDir notes;
    makeFifo(dir.file("fun.dat"));
    writeFileText(dir.file("FUN.TIN"), "earlier\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = open("/dev/null", O_RDWR);
      const int err = open(notes.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (chdir(dir.path().c_str()) != 0 || null < 0 || err < 0) _exit(126);
      dup2(null, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execl(TINFILL_PATH, TINFILL_PATH, "fun", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The open waits for the program's; the write returns once it has read
    // most of it, so the work file is there and the reading goes on.
    const int fifo = open(dir.file("fun.dat").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, cookies.data(), cookies.size()), static_cast<ssize_t>(cookies.size()));
    kill(child, signal.number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(fifo);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal.number);
    EXPECT_EQ(readFileText(notes.file("err")), "");
    EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "earlier\n");
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.TIN", "fun.dat"}));
  }
}

// A sanitizer's or valgrind's own memory makes an address-space limit meaningless.
bool memoryIsWatched() { return PROGRAMS_SANITIZED || std::getenv("TIN_TEST_WRAPPER") != nullptr; }

// The smallest address space, to 64 KiB, in which `fits` holds.
std::uint64_t smallestFitting(const std::function<bool(std::uint64_t)>& fits) {
  std::uint64_t low = 1 << 20;  // too small for any program
  std::uint64_t high = std::uint64_t{1} << 32;
  if (!fits(high)) return 0;
  while (high - low > 65536) {
    const std::uint64_t middle = low + (high - low) / 2;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}

// Out of memory is a failure like any other: one line, exit 1, the temporaries
// erased and the earlier file as it was.
TEST(OutOfMemory, TinFillFailsWhileReading) {
  if (memoryIsWatched()) GTEST_SKIP() << "a memory checker needs address space of its own";
  TempDir dir;
  writeFileText(dir.file("fun.dat"), Collection);
  ProgramOptions options = inDirectory(dir.path());
  const std::uint64_t enough = smallestFitting([&](std::uint64_t limit) {
    options.addressSpaceLimit = limit;
    return runProgram(TINFILL_PATH, {"fun"}, options).exitCode == 0;
  });
  ASSERT_NE(enough, 0u);
  // Four million cookies need 8 MiB of index lengths in memory, and more while it grows.
  std::string many;
  many.reserve(4'000'000 * 5);
  for (int i = 0; i < 4'000'000; ++i) many += "x\r\n\r\n";
  writeFileText(dir.file("fun.dat"), many);
  writeFileText(dir.file("FUN.TIN"), "earlier\n");
  options.addressSpaceLimit = enough + (2 << 20);
  const ProgramRun run = runProgram(TINFILL_PATH, {"fun"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Not enough memory\n");
  EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "earlier\n");
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.TIN", "fun.dat"}));
}

TEST(OutOfMemory, UntinFailsWhileReading) {
  if (memoryIsWatched()) GTEST_SKIP() << "a memory checker needs address space of its own";
  TempDir dir;
  writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
  writeFileText(dir.file("OLD.Dat"), "earlier\n");
  ProgramOptions options = inDirectory(dir.path());
  const std::uint64_t enough = smallestFitting([&](std::uint64_t limit) {
    // Each run from the same start: an earlier text file that differs, no .BAK yet.
    writeFileText(dir.file("OLD.Dat"), "earlier\n");
    std::filesystem::remove(dir.file("OLD.BAK"));
    options.addressSpaceLimit = limit;
    return runProgram(UNTIN_PATH, {"old"}, options).exitCode == 0;
  });
  std::filesystem::remove(dir.file("OLD.BAK"));
  ASSERT_NE(enough, 0u);
  writeFileText(dir.file("OLD.Dat"), "earlier\n");
  options.addressSpaceLimit = enough - 65536;
  const ProgramRun run = runProgram(UNTIN_PATH, {"old"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, Square + "Not enough memory\n");
  EXPECT_EQ(readFileText(dir.file("OLD.Dat")), "earlier\n");
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A umask that takes the owner's own write bit away: the run writes through
// the descriptors it created, never opening its files again by name. Root
// may open any file, so the bake runs as an ordinary user.
TEST(NarrowUmask, TheBakeSucceeds) {
  TempDir dir;
  const std::string work = dir.file("work");
  makeDirectory(work);
  writeFileText(work + "/fun.dat", Collection);
  std::string tinFill = TINFILL_PATH;
  if (runningAsRoot()) {
    for (const std::string& path : {dir.path(), work, work + "/fun.dat"}) {
      ASSERT_EQ(chown(path.c_str(), Nobody, Nobody), 0);
    }
    tinFill = copyForEveryUser(TINFILL_PATH, dir.file("bin"));
  }
  ProgramOptions options = inDirectory(work);
  options.unprivileged = true;
  const ProgramRun run =
      runProgram("/bin/sh", {"-c", "umask 0277; exec '" + tinFill + "' fun"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileBytes(work + "/FUN.TIN"), referenceDatafile());
  EXPECT_EQ(listDirectory(work), (std::vector<std::string>{"FUN.TIN", "fun.dat"}));
  EXPECT_EQ(modeOf(work + "/FUN.TIN"), 0400u);  // what that umask leaves a new file
}

// A file this run wrote never carries set-user-ID or set-group-ID bits, even
// where the file it replaces did; the other permission bits carry over.
TEST(ReplacedFiles, SetIdBitsAreNotCarriedOver) {
  for (const bool baking : {true, false}) {
    SCOPED_TRACE(baking ? "TinFill" : "UNTIN");
    TempDir dir;
    const std::string output = dir.file(baking ? "FUN.TIN" : "OLD.Dat");
    if (baking) {
      writeFileText(dir.file("fun.dat"), Collection);
    } else {
      writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
    }
    writeFileText(output, "earlier\n");
    ASSERT_EQ(chmod(output.c_str(), 06750), 0);
    const ProgramRun run = runProgram(baking ? TINFILL_PATH : UNTIN_PATH, {baking ? "fun" : "old"},
                                      inDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(modeOf(output), 0750u);
  }
}

// In a directory a group shares, a member who bakes again keeps the datafile
// in that group, so that the others can still write it.
TEST(ReplacedFiles, AGroupSharedDatafileKeepsItsGroup) {
  if (!runningAsRoot()) GTEST_SKIP() << "runs the programs as a second user: needs root";
  constexpr gid_t SharedGroup = 4242;
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string tinFill = copyForEveryUser(TINFILL_PATH, dir.file("bin"));
  const std::string shared = dir.file("shared");
  makeDirectory(shared);
  writeFileText(shared + "/fun.dat", Collection);
  writeFileText(shared + "/FUN.TIN", "earlier\n");
  for (const std::string& path : {shared, shared + "/fun.dat", shared + "/FUN.TIN"}) {
    ASSERT_EQ(chown(path.c_str(), Root, SharedGroup), 0);
  }
  ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
  ASSERT_EQ(chmod((shared + "/FUN.TIN").c_str(), 0664), 0);
  ProgramOptions options = inDirectory(shared);
  options.unprivileged = true;
  options.extraGroups = {SharedGroup};
  const ProgramRun run = runProgram(tinFill, {"fun"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileBytes(shared + "/FUN.TIN"), referenceDatafile());
  struct stat info {};
  ASSERT_EQ(stat((shared + "/FUN.TIN").c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, SharedGroup);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
}

}  // namespace
}  // namespace tin::testing
