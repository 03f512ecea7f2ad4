// The file services as every host gives them; file_<host>_test.cpp has the
// host's own forms.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_replacement.h"
#include "support/test_files.h"

namespace tin {
namespace {

using testing::fileExists;
using testing::listDirectory;
using testing::readFileText;
using testing::TempDir;
using testing::writeFileText;

TEST(NameLookup, MissingNamesGiveFileOrPathNotFound) {
  TempDir dir;
  writeFileText(dir.file("plain"), "x");
  File file;
  EXPECT_EQ(openFile(dir.file("none.dat"), FileAccess::Read, file), DosResult::FileNotFound);
  EXPECT_EQ(openFile(dir.file("nodir/none.dat"), FileAccess::Read, file), DosResult::PathNotFound);
  EXPECT_EQ(openFile(dir.file("plain/none.dat"), FileAccess::Read, file), DosResult::PathNotFound);
  EXPECT_EQ(createWorkFile(dir.file("nodir/new.$$$"), file), DosResult::PathNotFound);
  EXPECT_EQ(eraseFile(dir.file("none.dat")), DosResult::FileNotFound);
}

// A stale work file left under another letter case is taken over under its
// own name; a new one takes the program's spelling.
TEST(CreateWorkFile, KeepsTheSpellingOfTheNameOnDisk) {
  TempDir dir;
  writeFileText(dir.file("fun.$$$"), "old contents");
  File file;
  ASSERT_EQ(createWorkFile(dir.file("FUN.$$$"), file), DosResult::Ok);
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"fun.$$$"});
  EXPECT_EQ(readFileText(dir.file("fun.$$$")), "");

  ASSERT_EQ(createWorkFile(dir.file("NEW.$$$"), file), DosResult::Ok);
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"NEW.$$$", "fun.$$$"}));
  keepWorkFile();
}

// The work file: a stale one of the run's own user is emptied and used, a
// file with a second name or anything but a plain file is left alone.
TEST(CreateWorkFile, TakesOverOnlyAPlainFileWithOneName) {
  TempDir dir;
  File file;
  ASSERT_EQ(createWorkFile(dir.file("NEW.$$$"), file), DosResult::Ok);
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  EXPECT_TRUE(fileExists(dir.file("NEW.$$$")));

  writeFileText(dir.file("STALE.$$$"), "stale bodies");
  ASSERT_EQ(createWorkFile(dir.file("STALE.$$$"), file), DosResult::Ok);
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  EXPECT_EQ(readFileText(dir.file("STALE.$$$")), "");

  writeFileText(dir.file("TWICE.$$$"), "kept");
  std::filesystem::create_hard_link(testing::fileSystemPath(dir.file("TWICE.$$$")),
                                    testing::fileSystemPath(dir.file("other")));
  testing::makeDirectory(dir.file("DIR.$$$"));
  for (const std::string name : {"TWICE.$$$", "DIR.$$$"}) {
    EXPECT_EQ(createWorkFile(dir.file(name), file), DosResult::AccessDenied) << name;
  }
  EXPECT_EQ(readFileText(dir.file("TWICE.$$$")), "kept");
  keepWorkFile();
}

// The DOS read-only attribute (or mode 0444) and a directory in a file's place
// are refused for every user, root included.
TEST(ReadOnlyRule, RefusesWritingEmptyingAndErasing) {
  TempDir dir;
  writeFileText(dir.file("ro.dat"), "keep");
  testing::makeReadOnly(dir.file("ro.dat"));
  testing::makeDirectory(dir.file("dir.dat"));
  File file;
  for (const std::string name : {"ro.dat", "dir.dat"}) {
    EXPECT_EQ(openFile(dir.file(name), FileAccess::ReadWrite, file), DosResult::AccessDenied)
        << name;
    EXPECT_EQ(openFile(dir.file(name), FileAccess::Write, file), DosResult::AccessDenied) << name;
    EXPECT_EQ(createWorkFile(dir.file(name), file), DosResult::AccessDenied) << name;
    EXPECT_EQ(eraseFile(dir.file(name)), DosResult::AccessDenied) << name;
  }
  EXPECT_EQ(openFile(dir.file("dir.dat"), FileAccess::Read, file), DosResult::AccessDenied);
  EXPECT_EQ(openFile(dir.file("ro.dat"), FileAccess::Read, file), DosResult::Ok);
  EXPECT_EQ(readFileText(dir.file("ro.dat")), "keep");
}

TEST(BlockTransfers, ReportTheBytesMoved) {
  TempDir dir;
  File file;
  writeFileText(dir.file("DATA"), "");
  ASSERT_EQ(openFile(dir.file("DATA"), FileAccess::ReadWrite, file), DosResult::Ok);
  std::size_t moved = 0;
  EXPECT_EQ(writeFile(file, "0123456789", 10, moved), DosResult::Ok);
  EXPECT_EQ(moved, 10u);
  std::uint64_t value = 0;
  EXPECT_EQ(filePosition(file, value), DosResult::Ok);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(seekFile(file, 4), DosResult::Ok);
  char buffer[16] = {};
  EXPECT_EQ(readFile(file, buffer, sizeof buffer, moved), DosResult::Ok);
  EXPECT_EQ(std::string(buffer, moved), "456789");
  EXPECT_EQ(seekFile(file, 100), DosResult::Ok);  // beyond the end is fine
  EXPECT_EQ(readFile(file, buffer, sizeof buffer, moved), DosResult::Ok);
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(fileSize(file, value), DosResult::Ok);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  EXPECT_EQ(closeFile(file), DosResult::FileNotOpen);
  EXPECT_EQ(readFile(file, buffer, sizeof buffer, moved), DosResult::FileNotOpen);
  EXPECT_EQ(writeFile(file, buffer, 1, moved), DosResult::FileNotOpen);
}

// The earlier file can be kept under a second name (UNTIN's BASE.BAK): an
// earlier file of that name goes, and with no earlier file nothing is kept.
TEST(FileReplacement, KeepsTheEarlierFileUnderASecondNameWhenAsked) {
  TempDir dir;
  writeFileText(dir.file("OLD.Dat"), "earlier");
  writeFileText(dir.file("OLD.BAK"), "older still");
  for (const char* text : {"first", "second"}) {
    FileReplacement replacement;
    ASSERT_EQ(beginReplacement(dir.file("OLD.Dat"), Durability::Synced, replacement),
              DosResult::Ok);
    std::size_t moved = 0;
    ASSERT_EQ(writeFile(replacement.file, text, std::string(text).size(), moved), DosResult::Ok);
    ASSERT_EQ(commitReplacement(replacement, dir.file("OLD.BAK")), DosResult::Ok);
  }
  EXPECT_EQ(readFileText(dir.file("OLD.Dat")), "second");
  EXPECT_EQ(readFileText(dir.file("OLD.BAK")), "first");
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"OLD.BAK", "OLD.Dat"}));

  FileReplacement replacement;
  ASSERT_EQ(beginReplacement(dir.file("NEW.Dat"), Durability::Fast, replacement), DosResult::Ok);
  ASSERT_EQ(commitReplacement(replacement, dir.file("NEW.BAK")), DosResult::Ok);
  EXPECT_FALSE(fileExists(dir.file("NEW.BAK")));
}

// The commit gives the name a file only while it holds the file the checks
// looked at, or still nothing: a file swapped in meanwhile stays.
TEST(FileReplacement, AFileSwappedInAfterTheChecksStays) {
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "replacing an earlier file" : "where there was none");
    TempDir dir;
    if (earlier) writeFileText(dir.file("OUT.TIN"), "earlier");
    FileReplacement replacement;
    ASSERT_EQ(beginReplacement(dir.file("OUT.TIN"), Durability::Fast, replacement), DosResult::Ok);
    writeFileText(dir.file("swapped"), "swapped in");
    std::filesystem::rename(testing::fileSystemPath(dir.file("swapped")),
                            testing::fileSystemPath(dir.file("OUT.TIN")));
    EXPECT_EQ(commitReplacement(replacement), DosResult::AccessDenied);
    EXPECT_EQ(readFileText(dir.file("OUT.TIN")), "swapped in");
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"OUT.TIN"});
  }
}

}  // namespace
}  // namespace tin
