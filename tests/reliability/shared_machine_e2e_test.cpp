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

constexpr gid_t SharedGroup = 4242;

// A directory others may write: mode 1777 that root owns, as /tmp is, or one
// that a group shares; beside a private one (0700) that holds root's secret
// and an empty ssh directory.
struct SharedSetting {
  TempDir dir;
  std::string shared = dir.file("shared");
  std::string secret = dir.file("private/secret");
  std::string missingKeys = dir.file("private/ssh/authorized_keys");

  explicit SharedSetting(mode_t mode = 01777, gid_t group = 0) {
    makeDirectory(shared);
    EXPECT_EQ(chown(shared.c_str(), 0, group), 0);
    EXPECT_EQ(chmod(shared.c_str(), mode), 0);
    makeDirectory(dir.file("private"));
    chmod(dir.file("private").c_str(), 0700);
    makeDirectory(dir.file("private/ssh"));
    chmod(dir.file("private/ssh").c_str(), 0700);
    writeFileText(secret, Secret);
    chmod(secret.c_str(), 0600);
  }
};

// The directories another user may plant files in: the attacker is the other
// user, or a member of the group.
struct SharedKind {
  const char* what;
  mode_t mode;
  gid_t group;
  bool sticky() const { return (mode & S_ISVTX) != 0; }
};
const SharedKind SharedKinds[] = {
    {"a sticky world-writable directory (1777)", 01777, 0},
    {"a sticky directory a group shares (3775)", 03775, SharedGroup},
    {"a directory a group shares (2775)", 02775, SharedGroup},
    {"a world-writable directory that is not sticky (0777)", 0777, 0},
};

enum class Plant { LinkToSecret, DanglingLink, LinkToDirectory, PlainFile, HardLinkedFile };

// What a run makes of a plant.
enum class Outcome {
  Refused,   // the step's usual failure line, nothing touched
  Followed,  // the run succeeds through the link
  Replaced,  // the run succeeds, the planted file replaced (where the directory is not sticky)
};

struct PlantCase {
  const char* what;
  bool baking;       // TinFill fun, else UNTIN old
  const char* name;  // where the plant goes
  Plant plant;
  uid_t planter;
  Outcome outcome;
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
      chmod(path.c_str(), 0666);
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

// The run's inputs, but where the plant takes an input's place; an earlier
// text file of root's where the plant is the .BAK that would keep it.
void prepareRun(const SharedSetting& setting, const PlantCase& c) {
  const std::string name = c.name;
  if (c.baking && name != "fun.dat") writeFileText(setting.shared + "/fun.dat", Collection);
  if (!c.baking && name != "OLD.TIN") {
    writeLegacyDatafile(setting.shared + "/OLD.TIN", earlierSayings());
  }
  if (name == "OLD.BAK") writeFileText(setting.shared + "/OLD.Dat", "earlier\n");
}

// The step's usual failure line for a plant under `name`.
std::string refusal(const SharedSetting& setting, const std::string& name, Plant plant) {
  if (name == "FUN.$$$") return "Couldn't create FUN.$$$\n";
  if (name == "FUN.TIN") return "Couldn't write header.. Disk full?\n";
  if (name == "fun.dat") return "Couldn't find FUN.DAT\n";
  const std::string old = shownPath(setting.shared, "OLD");
  if (name == "OLD.TIN") return Square + "Couldn't open " + old + ".TIN\n";
  if (name == "OLD.BAK" && plant != Plant::PlainFile) {
    // A link is never taken for the .BAK, and the line says why.
    return Square + "Couldn't keep the earlier " + old + ".Dat: OLD.BAK is not a file\n";
  }
  if (name == "OLD.BAK") {
    return Square + "Couldn't keep the earlier " + old + ".Dat or write the new one\n";
  }
  return Square + "Couldn't create " + old + ".Dat\n";
}

const PlantCase PlantCases[] = {
    {"another user's link to a root-only file as the datafile", true, "FUN.TIN",
     Plant::LinkToSecret, Nobody, Outcome::Refused},
    {"another user's dangling link as the datafile", true, "FUN.TIN", Plant::DanglingLink, Nobody,
     Outcome::Refused},
    {"another user's link to a directory as the datafile", true, "FUN.TIN", Plant::LinkToDirectory,
     Nobody, Outcome::Refused},
    {"another user's link to a root-only file as the text file", false, "OLD.Dat",
     Plant::LinkToSecret, Nobody, Outcome::Refused},
    {"another user's dangling link as the text file", false, "OLD.Dat", Plant::DanglingLink, Nobody,
     Outcome::Refused},
    {"another user's link to a directory as the text file", false, "OLD.Dat",
     Plant::LinkToDirectory, Nobody, Outcome::Refused},
    {"another user's link to a root-only file as the work file", true, "FUN.$$$",
     Plant::LinkToSecret, Nobody, Outcome::Refused},
    {"another user's dangling link as the work file", true, "FUN.$$$", Plant::DanglingLink, Nobody,
     Outcome::Refused},
    {"another user's link to a directory as the work file", true, "FUN.$$$", Plant::LinkToDirectory,
     Nobody, Outcome::Refused},
    {"another user's work file", true, "FUN.$$$", Plant::PlainFile, Nobody, Outcome::Refused},
    {"another user's work file with a second name", true, "FUN.$$$", Plant::HardLinkedFile, Nobody,
     Outcome::Refused},
    // Inputs: a link to a root-only file would read it into a file others may read.
    {"another user's link to a root-only file as the text file to bake", true, "fun.dat",
     Plant::LinkToSecret, Nobody, Outcome::Refused},
    {"another user's link to a root-only file as the datafile to convert", false, "OLD.TIN",
     Plant::LinkToSecret, Nobody, Outcome::Refused},
    // A link under the .BAK's name is never followed nor replaced: UNTIN says
    // it is not a file, wherever it stands.
    {"another user's link to a root-only file as the .BAK", false, "OLD.BAK", Plant::LinkToSecret,
     Nobody, Outcome::Refused},
    // Another user's own file under an output name: kept from root's bytes
    // where the directory is sticky, replaced as in any shared directory
    // elsewhere (an earlier .BAK keeps its bytes under the next numbered name).
    {"another user's file as the datafile", true, "FUN.TIN", Plant::PlainFile, Nobody,
     Outcome::Replaced},
    {"another user's file as the text file", false, "OLD.Dat", Plant::PlainFile, Nobody,
     Outcome::Replaced},
    {"another user's file as the .BAK", false, "OLD.BAK", Plant::PlainFile, Nobody,
     Outcome::Replaced},
    // Root's own links: followed where they end at a regular file, and only there.
    {"root's link to a root-only file as the datafile", true, "FUN.TIN", Plant::LinkToSecret, Root,
     Outcome::Followed},
    {"root's dangling link as the datafile", true, "FUN.TIN", Plant::DanglingLink, Root,
     Outcome::Refused},
    {"root's link to a directory as the datafile", true, "FUN.TIN", Plant::LinkToDirectory, Root,
     Outcome::Refused},
    {"root's link to a root-only file as the text file", false, "OLD.Dat", Plant::LinkToSecret,
     Root, Outcome::Followed},
    {"root's dangling link as the text file", false, "OLD.Dat", Plant::DanglingLink, Root,
     Outcome::Refused},
    {"root's link to a directory as the text file", false, "OLD.Dat", Plant::LinkToDirectory, Root,
     Outcome::Refused},
    {"root's link to a root-only file as the work file", true, "FUN.$$$", Plant::LinkToSecret, Root,
     Outcome::Refused},
    {"root's work file with a second name", true, "FUN.$$$", Plant::HardLinkedFile, Root,
     Outcome::Refused},
    {"root's link to a root-only file as the text file to bake", true, "fun.dat",
     Plant::LinkToSecret, Root, Outcome::Followed},
};

TEST(SharedDirectory, NothingPlantedThereIsFollowedOrWritten) {
  if (!runningAsRoot()) GTEST_SKIP() << "plants files as another user: needs root";
  const Bytes datafile = referenceDatafile();
  const Bytes text = referenceText();
  for (const SharedKind& kind : SharedKinds) {
    for (const PlantCase& c : PlantCases) {
      SCOPED_TRACE(std::string(c.what) + ", in " + kind.what);
      SharedSetting setting(kind.mode, kind.group);
      prepareRun(setting, c);
      plant(setting, c);
      const Snapshot before = snapshot(setting.dir.path());
      const ProgramRun run = runProgram(c.baking ? TINFILL_PATH : UNTIN_PATH,
                                        {c.baking ? "fun" : "old"}, inDirectory(setting.shared));
      Snapshot after = snapshot(setting.dir.path());
      const std::string name = c.name;
      const std::string output = c.baking ? "/shared/FUN.TIN" : "/shared/OLD.Dat";
      // Another user's file is kept from root's bytes in a sticky directory only.
      const Outcome outcome =
          c.outcome == Outcome::Replaced && kind.sticky() ? Outcome::Refused : c.outcome;
      if (outcome == Outcome::Followed && name == "fun.dat") {
        // The run read root's own file through root's own link.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(after.contains("/shared/FUN.TIN"));
        after.erase("/shared/FUN.TIN");
        EXPECT_EQ(differences(before, after), "");
        continue;
      }
      if (outcome == Outcome::Followed) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readFileBytes(setting.secret), c.baking ? datafile : text);
        // The file written through the link keeps its owner and mode; UNTIN keeps
        // the earlier text as root's own second name of it, the .BAK, beside it.
        after["/private/secret"].content = Secret;
        if (!c.baking) after.erase("/private/OLD.BAK");
        EXPECT_EQ(differences(before, after), "");
        continue;
      }
      if (outcome == Outcome::Replaced) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readFileBytes(setting.dir.path() + output), c.baking ? datafile : text);
        // The run's own output, and the .BAK that keeps the earlier text, are all that changed;
        // no file another user owns holds what the run read.
        for (const auto& [path, entry] : after) {
          if (entry.owner != Root && entry.content.find("root's own secret") != std::string::npos) {
            ADD_FAILURE() << path << " holds the secret";
          }
        }
        after.erase(output);
        after.erase("/shared/OLD.BAK");
        if (name == "OLD.BAK") {
          EXPECT_EQ(after["/shared/OLD.BAK.1"].content, before.at("/shared/OLD.BAK").content);
          after.erase("/shared/OLD.BAK.1");
        }
        Snapshot expected = before;
        expected.erase(output);
        expected.erase("/shared/OLD.BAK");
        EXPECT_EQ(differences(expected, after), "");
        continue;
      }
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, refusal(setting, name, c.plant));
      if (name == "FUN.TIN") {
        // A failed datafile leaves the work file with every body, as it always has.
        EXPECT_TRUE(after.contains("/shared/FUN.$$$"));
        EXPECT_EQ(after["/shared/FUN.$$$"].mode & 07777, 0600u);
        after.erase("/shared/FUN.$$$");
      }
      EXPECT_EQ(differences(before, after), "");
    }
  }
}

// A directory part of the name is walked by the same rule as the last one.
TEST(SharedDirectory, ADirectoryPartIsFollowedOnlyByTheRule) {
  if (!runningAsRoot()) GTEST_SKIP() << "plants files as another user: needs root";
  for (const SharedKind& kind : SharedKinds) {
    for (const uid_t planter : {Nobody, Root}) {
      SCOPED_TRACE(std::string(planter == Root ? "root's" : "another user's") + " link, in " +
                   kind.what);
      SharedSetting setting(kind.mode, kind.group);
      writeFileText(setting.dir.file("private/fun.dat"), Collection);
      writeFileText(setting.dir.file("private/FUN.TIN"), "root's own datafile\n");
      const std::string sub = setting.shared + "/sub";
      ASSERT_EQ(symlink(setting.dir.file("private").c_str(), sub.c_str()), 0);
      plantAs(sub, planter);
      const Snapshot before = snapshot(setting.dir.path());
      const ProgramRun run = runProgram(TINFILL_PATH, {"sub/fun"}, inDirectory(setting.shared));
      Snapshot after = snapshot(setting.dir.path());
      if (planter == Root) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readFileBytes(setting.dir.file("private/FUN.TIN")), referenceDatafile());
        continue;
      }
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, "Couldn't find SUB/FUN.DAT\n");
      EXPECT_EQ(differences(before, after), "");
    }
  }
}

// Another user swaps a directory part for a link while the run reads its
// text file (from a FIFO, so that the run waits at the right moment): the
// datafile goes nowhere that link leads.
TEST(SharedDirectory, ADirectoryPartSwappedDuringTheRunIsNotFollowed) {
  if (!runningAsRoot()) GTEST_SKIP() << "plants files as another user: needs root";
  SharedSetting setting;
  writeFileText(setting.dir.file("private/FUN.TIN"), "root's own datafile\n");
  const std::string sub = setting.shared + "/sub";
  makeDirectory(sub);
  ASSERT_EQ(chown(sub.c_str(), Nobody, Nobody), 0);
  makeFifo(sub + "/fun.dat");
  const Snapshot privateBefore = snapshot(setting.dir.file("private"));
  TempDir notes;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int err = open(notes.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (chdir(setting.shared.c_str()) != 0 || null < 0 || err < 0) _exit(126);
    dup2(null, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execl(TINFILL_PATH, TINFILL_PATH, "sub/fun", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The open waits for the program's; the work file comes right after it.
  const int fifo = open((sub + "/fun.dat").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  while (!fileExists(sub + "/FUN.$$$")) usleep(1000);
  ASSERT_EQ(rename(sub.c_str(), (setting.shared + "/away").c_str()), 0);
  ASSERT_EQ(symlink(setting.dir.file("private").c_str(), sub.c_str()), 0);
  plantAs(sub, Nobody);
  ASSERT_EQ(write(fifo, Collection.data(), Collection.size()),
            static_cast<ssize_t>(Collection.size()));
  close(fifo);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFileText(notes.file("err")), "Couldn't write header.. Disk full?\n");
  EXPECT_EQ(differences(privateBefore, snapshot(setting.dir.file("private"))), "");
}

// Links that nobody else could have made are followed as always: root's own,
// and, for an ordinary user, the user's own and any in a directory of the
// user's that nobody else may write.
TEST(OwnDirectory, AUsersOwnLinksAreFollowed) {
  if (!runningAsRoot()) GTEST_SKIP() << "runs the programs as a second user: needs root";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string home = dir.file("home");
  const std::string texts = dir.file("home/texts");
  const std::string work = dir.file("home/work");
  for (const std::string& path : {home, texts, work}) {
    makeDirectory(path);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  writeFileText(texts + "/fun.dat", Collection);
  writeFileText(texts + "/FUN.TIN", "earlier\n");
  writeLegacyDatafile(texts + "/OLD.TIN", earlierSayings());
  ASSERT_EQ(symlink((texts + "/fun.dat").c_str(), (work + "/fun.dat").c_str()), 0);
  ASSERT_EQ(symlink((texts + "/FUN.TIN").c_str(), (work + "/FUN.TIN").c_str()), 0);
  // Made by root in the user's own directory: that directory is the user's alone.
  ASSERT_EQ(symlink((texts + "/OLD.TIN").c_str(), (work + "/OLD.TIN").c_str()), 0);
  ASSERT_EQ(symlink("work", (home + "/here").c_str()), 0);
  for (const std::string& path :
       {home, texts, work, texts + "/fun.dat", texts + "/FUN.TIN", texts + "/OLD.TIN",
        work + "/fun.dat", work + "/FUN.TIN", home + "/here"}) {
    ASSERT_EQ(lchown(path.c_str(), Nobody, Nobody), 0) << path;
  }
  ProgramOptions options = inDirectory(home);
  options.unprivileged = true;
  const ProgramRun bake = runProgram(TINFILL_PATH, {"here/fun"}, options);
  EXPECT_EQ(bake.exitCode, 0) << bake.err;
  EXPECT_EQ(readFileBytes(texts + "/FUN.TIN"), referenceDatafile());
  const ProgramRun convert = runProgram(UNTIN_PATH, {"here/old"}, options);
  EXPECT_EQ(convert.exitCode, 0) << convert.err;
  EXPECT_EQ(readFileBytes(work + "/OLD.Dat"), referenceText());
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

// A file swapped in after every check, just before the rename itself: the
// rename gives the name over only while it holds the file the checks looked at.
TEST(ChecksAtTheCommit, AFileSwappedInAtTheRenameStays) {
  for (const bool baking : {true, false}) {
    SCOPED_TRACE(baking ? "TinFill" : "UNTIN");
    TempDir dir;
    const std::string name = baking ? "FUN.TIN" : "OLD.Dat";
    if (baking) {
      writeFileText(dir.file("fun.dat"), Collection);
    } else {
      writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
    }
    writeFileText(dir.file(name), "earlier\n");
    writeFileText(dir.file("swapped"), "swapped in\n");
    const ProgramRun run = runWithSpy(baking ? TINFILL_PATH : UNTIN_PATH, baking ? "fun" : "old",
                                      dir.path(), {"TIN_SPY_SWAP_AT_RENAME=swapped:" + name});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, baking ? "Couldn't write header.. Disk full?\n"
                              : Square + "Couldn't keep the earlier " +
                                    shownPath(dir.path(), "OLD") + ".Dat or write the new one\n");
    EXPECT_EQ(readFileText(dir.file(name)), "swapped in\n");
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

// SIGTERM at the very instant after each file a run makes is created: every
// temporary goes, and the earlier file stays.
TEST(EndingSignals, RightAfterATemporaryIsCreatedItGoes) {
  struct Case {
    bool baking;
    const char* made;    // what the signal comes right after
    bool workFileStays;  // the work file holds every body by then
  };
  const Case cases[] = {
      {true, "FUN.$$$", false},
      {true, "FUN.TIN.tmp-", true},
      {false, "OLD.Dat.tmp-", false},
      {false, "OLD.BAK.tmp-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    TempDir dir;
    const std::string name = c.baking ? "FUN.TIN" : "OLD.Dat";
    if (c.baking) {
      writeFileText(dir.file("fun.dat"), Collection);
    } else {
      writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
    }
    writeFileText(dir.file(name), "earlier\n");
    const ProgramRun run =
        runWithSpy(c.baking ? TINFILL_PATH : UNTIN_PATH, c.baking ? "fun" : "old", dir.path(),
                   {"TIN_SPY_SIGNAL_AFTER=" + std::string(c.made) + ":" + std::to_string(SIGTERM)});
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_EQ(readFileText(dir.file(name)), "earlier\n");
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(fileExists(dir.file("FUN.$$$")), c.workFileStays);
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

// A directory listing (looking for a name's case variant) that cannot have
// its memory is out of memory like any other allocation.
TEST(OutOfMemory, InADirectoryListing) {
  for (const bool baking : {true, false}) {
    SCOPED_TRACE(baking ? "TinFill" : "UNTIN");
    TempDir dir;
    const std::string name = baking ? "FUN.TIN" : "OLD.Dat";
    if (baking) {
      writeFileText(dir.file("fun.dat"), Collection);
    } else {
      writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
    }
    writeFileText(dir.file(name), "earlier\n");
    const auto namesBefore = listDirectory(dir.path());
    const ProgramRun run = runWithSpy(baking ? TINFILL_PATH : UNTIN_PATH, baking ? "fun" : "old",
                                      dir.path(), {"TIN_SPY_LISTING_WITHOUT_MEMORY=1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, baking ? "Not enough memory\n" : Square + "Not enough memory\n");
    EXPECT_EQ(readFileText(dir.file(name)), "earlier\n");
    EXPECT_EQ(listDirectory(dir.path()), namesBefore);
  }
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A umask that takes the owner's own write bit away: the run writes through
// the descriptors it created, never opening its files again by name, and the
// work file is its owner's to write whatever the umask, so that one left by a
// failed run is taken over by the next. Root may open any file, so the bakes
// run as an ordinary user.
TEST(NarrowUmask, BakesSucceedOneAfterAnother) {
  TempDir dir;
  const std::string work = dir.file("work");
  makeDirectory(work);
  writeFileText(work + "/fun.dat", Collection);
  if (runningAsRoot()) {
    for (const std::string& path : {dir.path(), work, work + "/fun.dat"}) {
      ASSERT_EQ(chown(path.c_str(), Nobody, Nobody), 0);
    }
  }
  const std::string tinFill = programForEveryUser(TINFILL_PATH);
  ProgramOptions options = inDirectory(work);
  options.unprivileged = true;
  const auto bake = [&] {
    return runProgram("/bin/sh", {"-c", "umask 0277; exec '" + tinFill + "' fun"}, options);
  };
  ProgramRun run = bake();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileBytes(work + "/FUN.TIN"), referenceDatafile());
  EXPECT_EQ(listDirectory(work), (std::vector<std::string>{"FUN.TIN", "fun.dat"}));
  EXPECT_EQ(modeOf(work + "/FUN.TIN"), 0400u);  // what that umask leaves a new file
  // That datafile is read-only: the next bake keeps it, and the work file with every body.
  run = bake();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Couldn't write header.. Disk full?\n");
  EXPECT_EQ(modeOf(work + "/FUN.$$$"), 0600u);
  // Given its write bit back, the datafile is baked again over the work file left behind.
  ASSERT_EQ(chmod((work + "/FUN.TIN").c_str(), 0600), 0);
  run = bake();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileBytes(work + "/FUN.TIN"), referenceDatafile());
  EXPECT_EQ(listDirectory(work), (std::vector<std::string>{"FUN.TIN", "fun.dat"}));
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
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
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
  const ProgramRun run = runProgram(TINFILL_PATH, {"fun"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileBytes(shared + "/FUN.TIN"), referenceDatafile());
  struct stat info {};
  ASSERT_EQ(stat((shared + "/FUN.TIN").c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, SharedGroup);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
}

}  // namespace
}  // namespace tin::testing
