// The file services where they are POSIX's own: errno codes, names that
// differ only in case side by side, the umask and descriptor flags.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/name_lookup.h"
#include "support/test_files.h"

namespace tin {
namespace {

using testing::fileExists;
using testing::readFileText;
using testing::TempDir;
using testing::writeFileText;

TEST(DosResultFromErrno, MapsHostErrorsToDosCodes) {
  const std::pair<int, DosResult> table[] = {
      {0, DosResult::Ok},
      {ENOENT, DosResult::FileNotFound},
      {ENOTDIR, DosResult::PathNotFound},
      {ENAMETOOLONG, DosResult::PathNotFound},
      {EMFILE, DosResult::TooManyOpenFiles},
      {ENFILE, DosResult::TooManyOpenFiles},
      {EACCES, DosResult::AccessDenied},
      {EPERM, DosResult::AccessDenied},
      {EISDIR, DosResult::AccessDenied},
      {EBADF, DosResult::FileNotOpen},
      {EROFS, DosResult::WriteProtected},
      {ENXIO, DosResult::DriveNotReady},
      {ENOSPC, DosResult::DiskFull},
      {EFBIG, DosResult::DiskFull},
      {EIO, DosResult::GeneralFailure},
  };
  for (const auto& [error, expected] : table) {
    const DosResult result = dosResultFromErrno(error);
    // Several errno values share one DOS code, EMFILE and ENFILE for instance, so only the host
    // number checked below still tells them apart.
    EXPECT_EQ(result.code, expected.code) << error;
    // The host's number stays with the result, so that a message says what the system says.
    EXPECT_EQ(result.hostError, error);
    // Zero is no failure, so there is no message to compare.
    if (error != 0) {
      EXPECT_EQ(describeFailure(result), std::strerror(error)) << error;
    }
  }
}

// Reads a file through the lookup under test and returns its text, at most 64 bytes from a single
// read. A failure comes back as a marker in angle brackets, so it shows up in the caller's
// comparison instead of passing for an empty file.
std::string contentOf(const std::string& path) {
  File file;
  if (openFile(path, FileAccess::Read, file) != DosResult::Ok) return "<unopened>";
  char buffer[64];
  std::size_t moved = 0;
  if (readFile(file, buffer, sizeof buffer, moved) != DosResult::Ok) return "<unread>";
  return std::string(buffer, moved);
}

// Each file's content says which one was opened. FUN.TIN exists as spelled and wins over fun.tin,
// while FUN.DAT exists only in lower case and is found there. For mix.DAT neither variant is
// exact: 'I' (0x49) sorts before 'i' (0x69), so MIX.dat is taken although it was written second.
TEST(NameLookup, PrefersTheExactSpellingThenTheFirstCaseVariant) {
  TempDir dir;
  writeFileText(dir.file("fun.dat"), "lower");
  writeFileText(dir.file("FUN.TIN"), "exact");
  writeFileText(dir.file("fun.tin"), "variant");
  writeFileText(dir.file("x.$$$"), "only");
  writeFileText(dir.file("Mix.Dat"), "b");
  writeFileText(dir.file("MIX.dat"), "a");  // "MIX.dat" < "Mix.Dat" in byte order
  EXPECT_EQ(contentOf(dir.file("FUN.DAT")), "lower");
  EXPECT_EQ(contentOf(dir.file("FUN.TIN")), "exact");
  EXPECT_EQ(contentOf(dir.file("X.$$$")), "only");
  EXPECT_EQ(contentOf(dir.file("mix.DAT")), "a");
}

// The lookup works on each part of the path: sub and Sub both exist and are taken as spelled, and
// only then is FUN.DAT matched to fun.dat inside. OTHER and other have no exact match and fall
// back to Other, also with "." or ".." between the parts.
TEST(NameLookup, DirectoriesAsSpelledFirst) {
  TempDir dir;
  mkdir(dir.file("sub").c_str(), 0755);
  mkdir(dir.file("Sub").c_str(), 0755);
  mkdir(dir.file("Other").c_str(), 0755);
  writeFileText(dir.file("sub/fun.dat"), "lower sub");
  writeFileText(dir.file("Sub/fun.dat"), "upper sub");
  writeFileText(dir.file("Other/fun.dat"), "other");
  EXPECT_EQ(contentOf(dir.file("sub/FUN.DAT")), "lower sub");
  EXPECT_EQ(contentOf(dir.file("Sub/FUN.DAT")), "upper sub");
  EXPECT_EQ(contentOf(dir.file("OTHER/./FUN.DAT")), "other");
  EXPECT_EQ(contentOf(dir.file("other/../other/FUN.DAT")), "other");
}

TEST(ReadOnlyRule, AFileThisProcessCreatedStaysItsOwn) {
  TempDir dir;
  // This umask would cut a requested 0600 down to 0400. It belongs to the whole process, so it is
  // put back right after the call, before any check can leave the test.
  const mode_t previous = umask(0222);
  File file;
  const DosResult created = createWorkFile(dir.file("WORK.$$$"), file);
  umask(previous);
  keepWorkFile();
  ASSERT_EQ(created, DosResult::Ok);
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  struct stat info {};
  ASSERT_EQ(stat(dir.file("WORK.$$$").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // the work file is private whatever the umask
  ASSERT_EQ(chmod(dir.file("WORK.$$$").c_str(), 0400), 0);  // read-only on disk
  // Mode 0400 denies writing even to the owner, unless root, and the file services refuse to write
  // or erase a read-only file. Both succeed here because this process created the file.
  EXPECT_EQ(openFile(dir.file("WORK.$$$"), FileAccess::ReadWrite, file), DosResult::Ok);
  EXPECT_EQ(closeFile(file), DosResult::Ok);
  EXPECT_EQ(eraseFile(dir.file("WORK.$$$")), DosResult::Ok);
  EXPECT_FALSE(fileExists(dir.file("WORK.$$$")));
}

// Never through a link nor into a FIFO, and its owner's alone whatever the
// umask allows.
TEST(CreateWorkFile, PrivateAndNeverThroughALink) {
  TempDir dir;
  writeFileText(dir.file("target"), "kept");
  ASSERT_EQ(symlink("target", dir.file("LINK.$$$").c_str()), 0);
  // An ordinary creating open would follow this link and make "missing", which is why its absence
  // is checked below as well as the result.
  ASSERT_EQ(symlink("missing", dir.file("DANGLING.$$$").c_str()), 0);
  File file;
  EXPECT_EQ(createWorkFile(dir.file("LINK.$$$"), file), DosResult::AccessDenied);
  EXPECT_EQ(createWorkFile(dir.file("DANGLING.$$$"), file), DosResult::AccessDenied);
  EXPECT_EQ(readFileText(dir.file("target")), "kept");
  EXPECT_FALSE(fileExists(dir.file("missing")));
  // A FIFO is refused without waiting for a writer.
  ASSERT_EQ(mkfifo(dir.file("FIFO.$$$").c_str(), 0600), 0);
  EXPECT_EQ(createWorkFile(dir.file("FIFO.$$$"), file), DosResult::AccessDenied);

  // The opposite of the test above: with nothing masked out, 0600 has to come from the creation
  // itself.
  const mode_t previous = umask(0);
  const DosResult created = createWorkFile(dir.file("WORK.$$$"), file);
  umask(previous);
  keepWorkFile();
  ASSERT_EQ(created, DosResult::Ok);
  struct stat info {};
  ASSERT_EQ(fstat(file.descriptor, &info), 0);
  // The wider mask also shows that no set-user-ID, set-group-ID or sticky bit is set.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The low three bits of the mode choose the access, and 3 and 7 are refused. 0x42 is access 2,
// read and write, with sharing value 4 in bits 4 to 6. 0xC0 is access 0, read only, with the same
// sharing and bit 7 set, which keeps the descriptor from programs started later.
TEST(OpenMode, AccessBitsSharingIgnoredAndInheritance) {
  TempDir dir;
  writeFileText(dir.file("old.tin"), "x");
  File file;
  EXPECT_EQ(openFileWithMode(dir.file("OLD.TIN"), 0x03, file), DosResult::InvalidAccessCode);
  EXPECT_EQ(openFileWithMode(dir.file("OLD.TIN"), 0x07, file), DosResult::InvalidAccessCode);
  ASSERT_EQ(openFileWithMode(dir.file("OLD.TIN"), 0x42, file), DosResult::Ok);
  EXPECT_EQ(fcntl(file.descriptor, F_GETFD) & FD_CLOEXEC, 0);
  // F_GETFL returns other flags too, and O_RDONLY is zero on common systems, so the access is
  // compared under its mask and not tested as a bit.
  EXPECT_EQ(fcntl(file.descriptor, F_GETFL) & O_ACCMODE, O_RDWR);
  ASSERT_EQ(openFileWithMode(dir.file("OLD.TIN"), 0xC0, file), DosResult::Ok);
  EXPECT_NE(fcntl(file.descriptor, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(file.descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
}

}  // namespace
}  // namespace tin
