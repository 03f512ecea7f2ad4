#include "converter/expand_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base_name.h"

namespace tin::converter {
namespace {

struct DosCase {
  const char* argument;
  const char* driveADirectory;  // nullptr: drive A: has no current directory
  const char* expected;
};

// Current drive C: with current directory \GAMES\FUN; Q: cannot tell its directory.
DosDrives drivesWithA(const char* driveADirectory) {
  DosDrives drives;
  drives.currentDrive = 'C';
  drives.currentDirectory = [driveADirectory](char drive) -> std::optional<std::string> {
    if (drive == 'C') return std::string("GAMES\\FUN");
    if (drive == 'A' && driveADirectory != nullptr) return std::string(driveADirectory);
    return std::nullopt;
  };
  return drives;
}

TEST(ExpandDosPath, FoldsIntoAFullUpperCasePath) {
  const DosCase cases[] = {
      {"old.tin", "", "C:\\GAMES\\FUN\\OLD.TIN"},
      {"..\\OLD", "", "C:\\GAMES\\OLD"},
      {".\\OLD", "", "C:\\GAMES\\FUN\\OLD"},
      {"\\COOKIES\\OLD", "", "C:\\COOKIES\\OLD"},
      {"..\\..\\..\\OLD", "", "C:\\OLD"},
      {"a:old", "", "A:\\OLD"},
      {"a:old", "SUB", "A:\\SUB\\OLD"},
      {"c:", "", "C:\\GAMES\\FUN\\"},
      {"C:\\", "", "C:\\"},
      // A drive that cannot tell its directory starts at its root.
      {"q:old", "", "Q:\\OLD"},
      {"a:old", nullptr, "A:\\OLD"},
      // A drive character that is not a letter stays as it is.
      {"1:old", "", "1:\\OLD"},
      // Folding: "." and ".." anywhere, ".." at the root dropped, the root kept.
      {"C:\\GAMES\\.", "", "C:\\GAMES"},
      {"C:\\GAMES\\..", "", "C:\\"},
      {"C:\\..", "", "C:\\"},
      {"c:..\\x", "", "C:\\GAMES\\X"},
      {"sub\\..\\.\\old", "", "C:\\GAMES\\FUN\\OLD"},
      // Nothing else changes: '/', doubled and trailing '\', "...", "A." stay.
      {"a/b", "", "C:\\GAMES\\FUN\\A/B"},
      {"C:\\X\\\\Y\\", "", "C:\\X\\\\Y\\"},
      {"C:\\...\\a.", "", "C:\\...\\A."},
      // Only a to z change case.
      {"C:\\caf\xe9", "", "C:\\CAF\xe9"},
  };
  for (const DosCase& c : cases) {
    EXPECT_EQ(expandDosPath(c.argument, drivesWithA(c.driveADirectory)), c.expected)
        << c.argument << " with A: at " << (c.driveADirectory ? c.driveADirectory : "(none)");
  }
}

struct NetworkCase {
  const char* argument;
  const char* currentFolder;  // nullptr: the current directory is on drive C:
  const char* expected;
};

// A network path stands on its own, and a current directory without a drive
// letter is where relative names go: never drive C: or any other.
TEST(ExpandDosPath, NetworkPathsAndADrivelessCurrentDirectory) {
  const NetworkCase cases[] = {
      {"\\\\srv\\share\\old", nullptr, "\\\\SRV\\SHARE\\OLD"},
      {"\\\\srv\\share\\dir\\..\\..\\..\\old", nullptr, "\\\\SRV\\SHARE\\OLD"},
      {"\\\\srv\\share", nullptr, "\\\\SRV\\SHARE\\"},
      {"\\\\srv", nullptr, "\\\\SRV"},
      // Taken literally by the host: nothing folds.
      {"\\\\?\\z:\\dir\\..\\old", nullptr, "\\\\?\\Z:\\DIR\\..\\OLD"},
      {"\\\\.\\c:\\old", nullptr, "\\\\.\\C:\\OLD"},
      {"old", "\\\\srv\\share", "\\\\SRV\\SHARE\\OLD"},
      {"old.tin", "\\\\srv\\share\\dir", "\\\\SRV\\SHARE\\DIR\\OLD.TIN"},
      {"..\\..\\old", "\\\\srv\\share\\dir", "\\\\SRV\\SHARE\\OLD"},
      {"\\old", "\\\\srv\\share\\dir\\sub", "\\\\SRV\\SHARE\\OLD"},
      {"sub\\.\\old", "\\\\srv\\share\\", "\\\\SRV\\SHARE\\SUB\\OLD"},
      // A drive named in the argument still has its own current directory.
      {"c:old", "\\\\srv\\share", "C:\\GAMES\\FUN\\OLD"},
      // A driveless current directory the host cannot tell: the name as typed.
      {"old", "", "OLD"},
  };
  for (const NetworkCase& c : cases) {
    DosDrives drives = drivesWithA("");
    if (c.currentFolder != nullptr) {
      drives.currentDrive = std::nullopt;
      drives.currentFolder = c.currentFolder;
    }
    const std::string expanded = expandDosPath(c.argument, drives);
    EXPECT_EQ(expanded, c.expected)
        << c.argument << " in " << (c.currentFolder ? c.currentFolder : "C:");
    EXPECT_EQ(expandDosPath(expanded, drives), expanded) << "expanding again changes " << expanded;
  }
  EXPECT_EQ(cutExtension("\\\\SRV\\SHARE\\OLD.TIN", "\\\\SRV\\SHARE\\OLD.TIN").shown,
            "\\\\SRV\\SHARE\\OLD");
}

struct PosixCase {
  const char* argument;
  std::optional<std::string> currentDirectory;
  const char* shown;
  const char* lookup;
  const char* baseShown;
};

TEST(ExpandPosixPath, FoldsIntoAFullPathAndKeepsTheUsersSpelling) {
  const std::string t1 = "/tmp/t1";
  const PosixCase cases[] = {
      {"old", t1, "/TMP/T1/OLD", "/tmp/t1/old", "/TMP/T1/OLD"},
      {"OLD.TIN", t1, "/TMP/T1/OLD.TIN", "/tmp/t1/OLD.TIN", "/TMP/T1/OLD"},
      {"./old.xyz", t1, "/TMP/T1/OLD.XYZ", "/tmp/t1/old.xyz", "/TMP/T1/OLD"},
      {"sub/../old", t1, "/TMP/T1/OLD", "/tmp/t1/old", "/TMP/T1/OLD"},
      {"/tmp/t1/old", t1, "/TMP/T1/OLD", "/tmp/t1/old", "/TMP/T1/OLD"},
      {"../../../x", t1, "/X", "/x", "/X"},
      {"/..", t1, "/", "/", "/"},
      {"/tmp/..", t1, "/", "/", "/"},
      {".", t1, "/TMP/T1", "/tmp/t1", "/TMP/T1"},
      {"old", std::string("/"), "/OLD", "/old", "/OLD"},
      // The host cannot tell its current directory: the root stands in for the
      // shown name, and the host resolves the name as typed.
      {"old", std::nullopt, "/OLD", "old", "/OLD"},
      {"../x/old.tin", std::nullopt, "/X/OLD.TIN", "../x/old.tin", "/X/OLD"},
      {"Old", std::string("/x/Work"), "/X/WORK/OLD", "/x/Work/Old", "/X/WORK/OLD"},
      // A dotted directory does not cut the base name; only the last component's dot does.
      {"old", std::string("/x/my.dir"), "/X/MY.DIR/OLD", "/x/my.dir/old", "/X/MY.DIR/OLD"},
      {"my.dir/old.tin.bak", t1, "/TMP/T1/MY.DIR/OLD.TIN.BAK", "/tmp/t1/my.dir/old.tin.bak",
       "/TMP/T1/MY.DIR/OLD.TIN"},
      // Doubled and trailing separators, '\' and "..." stay.
      {"a//b/", t1, "/TMP/T1/A//B/", "/tmp/t1/a//b/", "/TMP/T1/A//B/"},
      {"a\\b/...", t1, "/TMP/T1/A\\B/...", "/tmp/t1/a\\b/...", "/TMP/T1/A\\B/.."},
  };
  for (const PosixCase& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + " in " + c.currentDirectory.value_or("(unknown)"));
    const ExpandedPath expanded = expandPosixPath(c.argument, c.currentDirectory);
    EXPECT_EQ(expanded.shown, c.shown);
    EXPECT_EQ(expanded.lookup, c.lookup);
    const BaseName base = cutExtension(expanded.shown, expanded.lookup);
    EXPECT_EQ(base.shown, c.baseShown);
    // The lookup spelling: its own directories, the shown last component.
    const std::string lookup = c.lookup;
    const std::size_t lookupComponent = lookup.rfind('/') + 1;  // 0 when there is no '/'
    EXPECT_EQ(base.lookup,
              lookup.substr(0, lookupComponent) + base.shown.substr(base.shown.rfind('/') + 1));
  }
}

}  // namespace
}  // namespace tin::converter
