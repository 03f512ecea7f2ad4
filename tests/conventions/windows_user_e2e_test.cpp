// The three programs as a Windows user meets them: started in a network
// folder, given network and literal (\\?\) paths, wildcards that cmd passes as
// typed, files with attributes set by attrib, a file another program holds,
// and help that speaks of what Windows has.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_result.h"
#include "support/current_datafile.h"
#include "support/legacy_datafile.h"
#include "support/test_files.h"

namespace tin::testing {
namespace {

const std::string Square = "\xE2\x96\xA0 ";

std::string backslashed(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::string upperCased(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return text;
}

std::string environment(const char* name) {
  char value[32768];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

LegacyDatafile oldSayings() {
  LegacyDatafile datafile;
  datafile.description = "Old sayings";
  datafile.cookies = {"Look before you leap.|", "Haste makes waste.|"};
  return datafile;
}

const std::string OldSayingsText =
    "%Old sayings\r\n\r\nLook before you leap.\r\n\r\nHaste makes waste.\r\n\r\n";

// A network share \\SERVER\share, made where Wine looks such a path up: the
// prefix's dosdevices\unc\SERVER\share. Real Windows needs a real share.
class NetworkShare {
 public:
  NetworkShare() {
    std::string prefix = environment("WINEPREFIX");
    if (prefix.empty() && !environment("HOME").empty()) prefix = environment("HOME") + "/.wine";
    const std::string devices = backslashed("Z:" + prefix + "/dosdevices");
    if (prefix.empty() || !isDirectory(devices)) return;
    server_ = "tin-srv-" + std::to_string(GetCurrentProcessId());
    serverFolder_ = devices + "\\unc\\" + server_;
    std::error_code error;
    std::filesystem::create_directories(fileSystemPath(serverFolder_ + "\\share"), error);
    const DWORD attributes = GetFileAttributesW(fileSystemPath(path()).c_str());
    if (error || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      why_ = serverFolder_ + ": " + error.message() + ", " + std::to_string(GetLastError());
      server_.clear();
    }
  }
  ~NetworkShare() {
    if (server_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(fileSystemPath(serverFolder_), error);
  }
  NetworkShare(const NetworkShare&) = delete;
  NetworkShare& operator=(const NetworkShare&) = delete;

  bool made() const { return !server_.empty(); }
  const std::string& why() const { return why_; }
  std::string path() const { return "\\\\" + server_ + "\\share"; }
  std::string file(const std::string& name) const { return path() + "\\" + name; }

 private:
  std::string server_;
  std::string serverFolder_;
  std::string why_ = "not under Wine";
};

// Runs a program with this process's current directory, as cmd starts one
// after "cd /d \\\\SERVER\\share": Wine cannot start a process in a network
// folder given to CreateProcessW, but a child inherits one.
ProgramRun runInFolder(const std::string& folder, const char* program,
                       const std::vector<std::string>& arguments) {
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  if (!SetCurrentDirectoryW(fileSystemPath(folder).c_str())) return ProgramRun{};
  const ProgramRun run = runProgram(program, arguments, ProgramOptions{});
  SetCurrentDirectoryW(before);
  return run;
}

#define TIN_SKIP_WITHOUT_SHARE(share) \
  if (!(share).made())                \
  GTEST_SKIP() << "no network share (made through Wine's dosdevices\\unc): " << (share).why()

// Started in \\SERVER\share, UNTIN converts the share's datafile; the files of
// the same name in C:\ stay byte for byte as they were.
TEST(NetworkFolder, UntinConvertsInTheFolderItWasStartedIn) {
  NetworkShare share;
  TIN_SKIP_WITHOUT_SHARE(share);
  const std::string base = "tin-unc-" + std::to_string(GetCurrentProcessId());
  writeLegacyDatafile(share.file(base + ".TIN"), oldSayings());
  LegacyDatafile decoy = oldSayings();
  decoy.description = "Decoy on C:";
  const std::string decoyData = "C:\\" + upperCased(base) + ".TIN";
  const std::string decoyText = "C:\\" + upperCased(base) + ".Dat";
  writeLegacyDatafile(decoyData, decoy);
  writeFileText(decoyText, "A hand-made text file.\r\n");
  const Bytes decoyBytes = *readFileBytes(decoyData);

  const ProgramRun run = runInFolder(share.path(), UNTIN_PATH, {base});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileText(share.file(base + ".Dat")), OldSayingsText);
  EXPECT_EQ(readFileBytes(decoyData), decoyBytes);
  EXPECT_EQ(readFileText(decoyText), "A hand-made text file.\r\n");
  DeleteFileA(decoyData.c_str());
  DeleteFileA(decoyText.c_str());

  // A failure names the file where it was looked for.
  const ProgramRun missing = runInFolder(share.path(), UNTIN_PATH, {"missing"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, Square + "Couldn't open " + upperCased(share.path()) + "\\MISSING.TIN\n");
}

// \\SERVER\share\... and \\?\C:\... are whole paths for all three programs.
TEST(NetworkFolder, NetworkAndLiteralPathsReachTheirFiles) {
  NetworkShare share;
  TempDir dir;
  const std::string literal =
      "\\\\?\\" +
      backslashed(std::filesystem::absolute(fileSystemPath(dir.path())).generic_string());
  std::vector<std::string> folders = {literal};
  if (share.made()) folders.push_back(share.path());
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const std::string inFolder = folder + "\\";
    writeLegacyDatafile(inFolder + "OLD.TIN", oldSayings());
    writeFileText(inFolder + "fun.dat", "A cookie.\r\n");
    ProgramRun run = runProgram(UNTIN_PATH, {inFolder + "old"}, inDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFileText(inFolder + "OLD.Dat"), OldSayingsText);
    run = runProgram(TINFILL_PATH, {inFolder + "fun"}, inDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::optional<Bytes> baked = readFileBytes(inFolder + "FUN.TIN");
    ASSERT_TRUE(baked.has_value());
    EXPECT_EQ(decodeCurrentDatafile(*baked).cookies, std::vector<std::string>{"A cookie.|"});
    run = runProgram(TINCOOKIE_PATH, {"check", inFolder + "FUN.TIN", inFolder + "fun.dat"},
                     inDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = runProgram(UNTIN_PATH, {inFolder + "missing"}, inDirectory(dir.path()));
    EXPECT_EQ(run.err, Square + "Couldn't open " + upperCased(inFolder) + "MISSING.TIN\n");
  }
  if (!share.made()) GTEST_SKIP() << "no network share: " << share.why();
}

// cmd passes "*.tin" as typed; the programs expand it as Windows programs do.
TEST(Wildcards, ExpandForAllThreeProgramsAndANonMatchIsNamed) {
  TempDir dir;
  writeFileText(dir.file("fun.dat"), "A cookie.\r\n");
  writeLegacyDatafile(dir.file("OLD.TIN"), oldSayings());
  ProgramRun run = runProgram(TINFILL_PATH, {"f*.dat"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = runProgram(UNTIN_PATH, {"o*"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileText(dir.file("OLD.Dat")), OldSayingsText);
  EXPECT_EQ(listDirectory(dir.path()),
            (std::vector<std::string>{"FUN.TIN", "OLD.Dat", "OLD.TIN", "fun.dat"}));

  for (const char* pattern : {"*.tin", "*.TIN", "?UN.TIN"}) {
    run = runProgram(TINCOOKIE_PATH, {"check", pattern, "*.dat"}, inDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, 0) << pattern << ": " << run.err;
  }
  // A datafile that is not whole, among them: named by its name.
  writeFileText(dir.file("CUT.TIN"), "cut");
  run = runProgram(TINCOOKIE_PATH, {"check", "*.tin"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("CUT.TIN: ", 0), 0u) << run.err;

  // No match: the pattern as typed, in the usual failure line.
  run = runProgram(TINFILL_PATH, {"z*.dat"}, inDirectory(dir.path()));
  EXPECT_EQ(run.err, "Couldn't find Z*.DAT\n");
  run = runProgram(TINCOOKIE_PATH, {"check", "z*.tin"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("z*.tin: cannot open", 0), 0u) << run.err;
}

// attrib +h +s: a re-bake and a re-conversion keep what the user set.
TEST(Attributes, HiddenAndSystemStayThroughARebakeAndAReconversion) {
  TempDir dir;
  writeFileText(dir.file("fun.dat"), "A cookie.\r\n");
  writeFileText(dir.file("FUN.TIN"), "earlier");
  writeLegacyDatafile(dir.file("OLD.TIN"), oldSayings());
  writeFileText(dir.file("OLD.Dat"), "earlier");
  const DWORD set = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const char* name : {"FUN.TIN", "OLD.Dat"}) {
    ASSERT_TRUE(SetFileAttributesW(fileSystemPath(dir.file(name)).c_str(), set));
  }
  EXPECT_EQ(runProgram(TINFILL_PATH, {"fun"}, inDirectory(dir.path())).exitCode, 0);
  EXPECT_EQ(runProgram(UNTIN_PATH, {"old"}, inDirectory(dir.path())).exitCode, 0);
  EXPECT_EQ(readFileText(dir.file("OLD.Dat")), OldSayingsText);
  for (const char* name : {"FUN.TIN", "OLD.Dat"}) {
    EXPECT_EQ(GetFileAttributesW(fileSystemPath(dir.file(name)).c_str()) & set, set) << name;
  }
  // The earlier OLD.Dat differed from the new text: UNTIN kept it as OLD.BAK.
  // ReplaceFileW renames the earlier file itself to the backup name, so the
  // .BAK keeps the attributes it had.
  EXPECT_EQ(readFileText(dir.file("OLD.BAK")), "earlier");
  EXPECT_EQ(GetFileAttributesW(fileSystemPath(dir.file("OLD.BAK")).c_str()) & set, set);
  EXPECT_EQ(listDirectory(dir.path()),
            (std::vector<std::string>{"FUN.TIN", "OLD.BAK", "OLD.Dat", "OLD.TIN", "fun.dat"}));
}

TEST(SharingViolation, TincookieSaysTheFileIsInUse) {
  TempDir dir;
  writeFileText(dir.file("fun.dat"), "A cookie.\r\n");
  const DenyAllLock lock(dir.file("fun.dat"));
  const ProgramRun run = runProgram(TINCOOKIE_PATH, {"check", "fun.dat"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "fun.dat: cannot open: " + hostErrorText(ERROR_SHARING_VIOLATION) + "\n");
}

// A folder's path from the root of its drive, written with '/': what a
// Windows user may type for it anywhere on that drive ("/trial/work").
std::string slashedFromRoot(const std::string& folder) {
  const std::string full = std::filesystem::absolute(fileSystemPath(folder)).generic_string();
  return full.substr(full.find(':') + 1);
}

// '/' at the start of a name is '\' on the current drive, for all three
// programs, as for the host's own.
TEST(SlashNames, AreRootedInTheCurrentDrive) {
  TempDir dir;
  writeFileText(dir.file("fun.dat"), "A cookie.\r\n");
  writeLegacyDatafile(dir.file("OLD.TIN"), oldSayings());
  const std::string root = slashedFromRoot(dir.path());
  ASSERT_EQ(root.rfind('/', 0), 0u) << root;
  ProgramRun run = runProgram(TINFILL_PATH, {root + "/fun"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::optional<Bytes> baked = readFileBytes(dir.file("FUN.TIN"));
  ASSERT_TRUE(baked.has_value());
  EXPECT_EQ(decodeCurrentDatafile(*baked).cookies, std::vector<std::string>{"A cookie.|"});
  run = runProgram(UNTIN_PATH, {root + "/old"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileText(dir.file("OLD.Dat")), OldSayingsText);
  run = runProgram(TINCOOKIE_PATH, {"check", root + "/FUN.TIN", root + "/fun.dat"},
                   inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = runProgram(TINCOOKIE_PATH, {"list", root}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("FUN.TIN"), std::string::npos) << run.out;
  // A wildcard behind such a directory matches there, and the names keep it.
  run = runProgram(TINCOOKIE_PATH, {"check", root + "/*.TIN"}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// Under Wine the Linux file system is drive Z:. A '/' name that is a Linux
// path too (/tmp/...) means the folder of that name on the current drive.
TEST(SlashNames, NeverReachTheLinuxFileSystemUnderWine) {
  const std::string folder = "\\tmp\\tin-slash-" + std::to_string(GetCurrentProcessId());
  if (!isDirectory("Z:\\tmp")) GTEST_SKIP() << "no Z:\\tmp (Wine's Linux root) here";
  TempDir dir;
  const std::string drive =
      std::filesystem::absolute(fileSystemPath(dir.path())).generic_string().substr(0, 2);
  ASSERT_NE(drive, "Z:") << "the test folder is on Wine's Linux drive";
  std::error_code error;
  for (const std::string& root : {drive, std::string("Z:")}) {
    std::filesystem::create_directories(fileSystemPath(root + folder), error);
    ASSERT_FALSE(error) << root + folder << ": " << error.message();
    writeFileText(root + folder + "\\z.dat", root == "Z:" ? "On Linux.\r\n" : "On the drive.\r\n");
  }
  const std::string name = "/tmp/tin-slash-" + std::to_string(GetCurrentProcessId()) + "/z";
  ProgramOptions data = inDirectory(dir.path());
  data.outputIsData = true;  // a cookie's bytes, not console lines
  ProgramRun run = runProgram(TINCOOKIE_PATH, {"show", name + ".dat", "1"}, data);
  EXPECT_EQ(run.out, "On the drive.\n") << run.err;
  run = runProgram(TINFILL_PATH, {name}, inDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(readFileBytes(drive + folder + "\\Z.TIN").has_value());
  EXPECT_FALSE(readFileBytes("Z:" + folder + "\\Z.TIN").has_value());
  for (const std::string& root : {drive, std::string("Z:")}) {
    std::filesystem::remove_all(fileSystemPath(root + folder), error);
  }
}

// "/?" is the host's way to ask for help: each program answers it, and it is
// no wildcard, even where a one-letter folder stands at the root.
TEST(Help, SlashQuestionMarkShowsHelpForAllThree) {
  TempDir dir;
  const std::string drive =
      std::filesystem::absolute(fileSystemPath(dir.path())).generic_string().substr(0, 2);
  const std::string letter = drive + "\\z";
  const bool made = CreateDirectoryW(fileSystemPath(letter).c_str(), nullptr) != 0;
  for (const char* program : {TINFILL_PATH, UNTIN_PATH, TINCOOKIE_PATH}) {
    SCOPED_TRACE(program);
    const ProgramRun run = runProgram(program, {"/?"}, inDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Usage: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("docs\\windows.md"), std::string::npos) << run.out;
  }
  if (made) RemoveDirectoryW(fileSystemPath(letter).c_str());
}

// No signals and no man on Windows: its exit code and the pages in the .zip.
TEST(Help, SpeaksOfWhatWindowsHas) {
  const std::pair<const char*, const char*> programs[] = {
      {TINFILL_PATH, "--help"}, {UNTIN_PATH, "--help"}, {TINCOOKIE_PATH, "--help"}};
  for (const auto& [program, option] : programs) {
    SCOPED_TRACE(program);
    const ProgramRun run = runProgram(program, {option}, ProgramOptions{});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* word : {"signal", "SIG", "man ", "(1)", "chmod", "130"}) {
      EXPECT_EQ(run.out.find(word), std::string::npos) << word << " in\n" << run.out;
    }
    EXPECT_NE(run.out.find("docs\\windows.md"), std::string::npos) << run.out;
  }
  const ProgramRun run = runProgram(TINFILL_PATH, {"--help"}, ProgramOptions{});
  EXPECT_NE(run.out.find("STATUS_CONTROL_C_EXIT"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tin::testing
