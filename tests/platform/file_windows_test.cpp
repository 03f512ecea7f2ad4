// The file services where they are Windows' own: its error codes, sharing
// modes, the read-only attribute, handle inheritance, replacement by rename,
// paths with drives.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/base_name.h"
#include "platform/file.h"
#include "platform/file_replacement.h"
#include "platform/host_paths.h"
#include "support/test_files.h"

namespace tin {
namespace {

using testing::fileExists;
using testing::listDirectory;
using testing::readFileText;
using testing::TempDir;
using testing::writeFileText;

TEST(DosResultFromHostCodes, KeepsTheDosNumbersWindowsInherited) {
  const std::pair<DWORD, DosResult> table[] = {
      {ERROR_SUCCESS, DosResult::Ok},
      {ERROR_FILE_NOT_FOUND, DosResult::FileNotFound},
      {ERROR_PATH_NOT_FOUND, DosResult::PathNotFound},
      {ERROR_INVALID_NAME, DosResult::PathNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, DosResult::TooManyOpenFiles},
      {ERROR_ACCESS_DENIED, DosResult::AccessDenied},
      {ERROR_INVALID_ACCESS, DosResult::InvalidAccessCode},
      {ERROR_SHARING_VIOLATION, DosResult::SharingViolation},
      {ERROR_INVALID_HANDLE, DosResult::FileNotOpen},
      {ERROR_WRITE_PROTECT, DosResult::WriteProtected},
      {ERROR_NOT_READY, DosResult::DriveNotReady},
      {ERROR_DISK_FULL, DosResult::DiskFull},
      {ERROR_HANDLE_DISK_FULL, DosResult::DiskFull},
      {ERROR_CRC, DosResult::GeneralFailure},
  };
  for (const auto& [error, expected] : table) {
    const DosResult result = dosResultFromErrno(static_cast<int>(error));
    EXPECT_EQ(result.code, expected.code) << error;
    // The host's number stays with the result; a message says what the system
    // says, as one piece of a line: no line end, no closing period.
    EXPECT_EQ(result.hostError, static_cast<int>(error));
    if (error == ERROR_SUCCESS) continue;
    const std::string text = describeFailure(result);
    EXPECT_EQ(text, hostErrorText(static_cast<int>(error)));
    ASSERT_FALSE(text.empty()) << error;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << error;
    EXPECT_NE(text.back(), '.') << error;
  }
}

// Sharing bits 4-6: compatibility 0, deny all 1, deny write 2, deny read 3,
// deny none 4. A second open meets the first one's sharing and its own.
TEST(SharingModes, AnOpenThatTheOtherExcludesIsASharingViolation) {
  TempDir dir;
  writeFileText(dir.file("OLD.TIN"), "x");
  // The file is created as OLD.TIN and opened as old.tin, so every case below also needs the
  // lookup to ignore letter case.
  const std::string name = dir.file("old.tin");
  struct Case {
    std::uint8_t first;
    std::uint8_t second;
    DosResult result;
  };
  // The high hex digit is the sharing mode and the low one the access, 0 to read and 2 to read and
  // write. So 0x20 then 0x42 fails because the first open denies writing and the second asks for
  // it, while 0x20 then 0x40 only reads. Pairs appear in both orders because each open is checked
  // against the other.
  const Case cases[] = {
      {0x10, 0x40, DosResult::SharingViolation},  // deny all holds off even deny none
      {0x20, 0x40, DosResult::Ok},                // deny write lets a reader in
      {0x20, 0x42, DosResult::SharingViolation},  // ... but no writer
      {0x42, 0x40, DosResult::Ok},                // the converter's open beside a reader
      {0x40, 0x42, DosResult::Ok},                // and a reader beside it
      {0x02, 0x02, DosResult::SharingViolation},  // compatibility writers deny each other
      {0x00, 0x00, DosResult::Ok},                // compatibility readers do not
      {0x30, 0x40, DosResult::SharingViolation},  // deny read
  };
  // Both files live inside the loop body so that their handles are gone before the next case. A
  // deny-all handle left from the first row would make the second row's first open fail.
  for (const Case& c : cases) {
    File first;
    File second;
    // The modes are widened to int for the message, since a std::uint8_t would print as a
    // character.
    ASSERT_EQ(openFileWithMode(name, c.first, first), DosResult::Ok) << int{c.first};
    EXPECT_EQ(openFileWithMode(name, c.second, second), c.result)
        << int{c.first} << " then " << int{c.second};
  }
  File file;
  // 0x50 puts 5 in the sharing bits, one past deny none. No handle from the cases is open by now,
  // so the refusal comes from the mode itself.
  EXPECT_EQ(openFileWithMode(name, 0x50, file), DosResult::InvalidAccessCode);
}

TEST(OpenMode, BitSevenKeepsTheHandleFromChildren) {
  TempDir dir;
  writeFileText(dir.file("OLD.TIN"), "x");
  File file;
  ASSERT_EQ(openFileWithMode(dir.file("OLD.TIN"), 0x42, file), DosResult::Ok);
  EXPECT_TRUE(testing::inheritedByChildren(file.descriptor));
  // 0xC2 is 0x42 with bit 7 added, so inheritance is the only difference between the two opens.
  // Both deny nothing, so sharing can't get in the way.
  ASSERT_EQ(openFileWithMode(dir.file("OLD.TIN"), 0xC2, file), DosResult::Ok);
  EXPECT_FALSE(testing::inheritedByChildren(file.descriptor));
}

TEST(DeviceNames, AreNoFilesToCreateOrReplace) {
  TempDir dir;
  File file;
  // Refused, whatever the code the host gives for a device (12 under Wine).
  EXPECT_NE(createWorkFile("NUL", file), DosResult::Ok);
  FileReplacement replacement;
  // A directory in front or an extension behind doesn't turn a device name into an ordinary file
  // name.
  for (const std::string& name : {std::string("NUL"), dir.file("NUL.TIN")}) {
    EXPECT_EQ(beginReplacement(name, Durability::Fast, replacement), DosResult::AccessDenied)
        << name;
  }
  EXPECT_TRUE(listDirectory(dir.path()).empty());
}

TEST(FileReplacement, CommitReplacesAndAbandonLeavesTheTarget) {
  TempDir dir;
  writeFileText(dir.file("FUN.TIN"), "earlier");
  for (const Durability durability : {Durability::Fast, Durability::Synced}) {
    FileReplacement replacement;
    ASSERT_EQ(beginReplacement(dir.file("fun.tin"), durability, replacement), DosResult::Ok);
    std::size_t moved = 0;
    ASSERT_EQ(writeFile(replacement.file, "new", 3, moved), DosResult::Ok);
    // The target still stands under its own name while the new bytes gather in the temporary,
    // hence two entries until the commit leaves one.
    EXPECT_EQ(listDirectory(dir.path()).size(), 2u);  // the temporary beside the target
    ASSERT_EQ(commitReplacement(replacement), DosResult::Ok);
    EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "new");
    EXPECT_EQ(listDirectory(dir.path()).size(), 1u);
    // Puts the old contents back, so the next durability and the abandoned replacement below both
    // start from "earlier".
    writeFileText(dir.file("FUN.TIN"), "earlier");
  }
  {
    FileReplacement replacement;
    ASSERT_EQ(beginReplacement(dir.file("FUN.TIN"), Durability::Fast, replacement), DosResult::Ok);
  }  // abandoned when it goes out of scope
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"FUN.TIN"});
  EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "earlier");

  // This comes last because the steps above need a target they can replace. Both refusals must
  // come before a temporary is made, as the final listing shows.
  testing::makeReadOnly(dir.file("FUN.TIN"));
  testing::makeDirectory(dir.file("SUB.TIN"));
  FileReplacement replacement;
  EXPECT_EQ(beginReplacement(dir.file("FUN.TIN"), Durability::Fast, replacement),
            DosResult::AccessDenied);
  EXPECT_EQ(beginReplacement(dir.file("SUB.TIN"), Durability::Fast, replacement),
            DosResult::AccessDenied);
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.TIN", "SUB.TIN"}));
}

TEST(HostPaths, DrivesAndAllThreeSeparators) {
  EXPECT_EQ(hostPathSyntax(), PathSyntax::Dos);
  const std::optional<char> drive = currentDrive();
  ASSERT_TRUE(drive.has_value());
  EXPECT_TRUE(*drive >= 'A' && *drive <= 'Z') << *drive;
  EXPECT_TRUE(currentDirectoryOfDrive(*drive).has_value());
  // The lookup name keeps the drive or directory as typed in the second argument but takes its
  // last part from the first, giving "c:FUN" and not "c:fun".
  const BaseName name = cutExtension("C:FUN.DAT", "c:fun.dat");
  EXPECT_EQ(name.shown, "C:FUN");
  EXPECT_EQ(name.lookup, "c:FUN");
  // Only a dot after the last separator starts an extension: those in A.B and C.D stay, and E.F
  // becomes E.
  EXPECT_EQ(cutExtension("A.B\\C.D/E.F", "a.b\\c.d/e.f").lookup, "a.b\\c.d/E");
}

TEST(HostPaths, EachDriveKeepsItsOwnCurrentDirectory) {
  TempDir dir;
  testing::makeDirectory(dir.file("Inner"));
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  const std::wstring inner = std::filesystem::path(dir.file("Inner")).wstring();
  ASSERT_TRUE(SetCurrentDirectoryW(inner.c_str()));
  const std::optional<std::string> directory =
      currentDirectoryOfDrive(currentDrive().value_or('C'));
  // The old directory is restored before any check on the result, since a failed ASSERT returns at
  // once and would leave the process inside the temporary directory.
  SetCurrentDirectoryW(before);
  ASSERT_TRUE(directory.has_value());
  // Six characters are the backslash and the five letters of Inner, whose case must survive.
  EXPECT_EQ(directory->substr(directory->size() - 6), "\\Inner");
  EXPECT_NE(directory->front(), '\\');
}

}  // namespace
}  // namespace tin
