// Backups on POSIX: every name taken relative to the directory of the
// replaced file, and the numbered name made with a hard link, which fails
// rather than replace a name that is taken.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/earlier_backup.h"
#include "platform/name_lookup.h"
#include "platform/process.h"

namespace tin {
namespace {

// More numbered backups than anyone keeps by hand.
constexpr unsigned MaxBackupNumber = 100000;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The entry of the directory that equals `name` ignoring case, first in byte
// order; empty when there is none or the directory may not be listed. A
// listing without memory ends the run as out of memory.
std::string caseVariant(int directory, const std::string& name) {
  const int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return {};
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listed));
  if (!dir) {
    const int error = errno;
    ::close(listed);
    if (error == ENOMEM) endForLackOfMemory();
    return {};
  }
  std::string variant;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view candidate(entry->d_name);
    if (equalsIgnoringCase(candidate, name) && (variant.empty() || candidate < variant)) {
      variant = candidate;
    }
  }
  return variant;
}

bool sameDirectory(int directory, std::string_view given) {
  const std::string path(given);
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat there {};
  struct stat here {};
  return ::fstat(directory, &there) == 0 && ::stat(parent.c_str(), &here) == 0 &&
         there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

// The directory's path as the kernel knows it, for messages.
std::string directoryPath(int directory) {
  const std::string link = "/proc/self/fd/" + std::to_string(directory);
  std::string path(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

bool holdsFile(int directory, const std::string& name, const ReplacedFile& file) {
  struct stat info {};
  return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         static_cast<std::uint64_t>(info.st_dev) == file.device &&
         static_cast<std::uint64_t>(info.st_ino) == file.inode;
}

}  // namespace

EarlierBackup::~EarlierBackup() {
  if (directory >= 0) ::close(directory);
}

DosResult findEarlierBackup(const FileReplacement& replacement, std::string_view name,
                            std::string_view given, EarlierBackup& backup) {
  if (backup.directory >= 0) ::close(backup.directory);
  backup.directory = ::fcntl(replacement.directory, F_DUPFD_CLOEXEC, 0);
  if (backup.directory < 0) return dosResultFromErrno(errno);
  backup.name = std::string(name);
  backup.numberedName.clear();
  backup.exists = false;
  struct stat info {};
  if (::fstatat(backup.directory, backup.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    backup.exists = true;
  } else if (errno != ENOENT) {
    return dosResultFromErrno(errno);
  } else if (const std::string variant = caseVariant(backup.directory, backup.name);
             !variant.empty() &&
             ::fstatat(backup.directory, variant.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    backup.name = variant;
    backup.exists = true;
  }
  if (backup.exists) {
    backup.regular = S_ISREG(info.st_mode);
    backup.readOnly = (info.st_mode & S_IWUSR) == 0;
    backup.file = {true,
                   static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino),
                   info.st_uid,
                   info.st_gid,
                   static_cast<std::uint32_t>(info.st_mode & 07777)};
  }
  // The commit makes the backup relative to the same directory.
  backup.keepAs = backup.name;
  backup.shown = backup.name;
  if (!sameDirectory(backup.directory, given)) {
    const std::string path = directoryPath(backup.directory);
    if (!path.empty()) backup.shown = (path == "/" ? path : path + "/") + backup.name;
  }
  return DosResult::Ok;
}

DosResult openEarlierBackup(const EarlierBackup& backup, File& file) {
  const int descriptor = ::openat(backup.directory, backup.name.c_str(),
                                  O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return dosResultFromErrno(errno);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 ||
      static_cast<std::uint64_t>(info.st_dev) != backup.file.device ||
      static_cast<std::uint64_t>(info.st_ino) != backup.file.inode) {
    ::close(descriptor);
    return DosResult::AccessDenied;
  }
  file = File{};
  file.descriptor = descriptor;
  return DosResult::Ok;
}

DosResult numberEarlierBackup(EarlierBackup& backup) {
  if (!holdsFile(backup.directory, backup.name, backup.file)) return DosResult::AccessDenied;
  for (unsigned number = 1; number <= MaxBackupNumber; ++number) {
    const std::string numbered = backup.name + "." + std::to_string(number);
    if (::linkat(backup.directory, backup.name.c_str(), backup.directory, numbered.c_str(), 0) ==
        0) {
      backup.numberedName = numbered;
      return DosResult::Ok;
    }
    if (errno != EEXIST) return dosResultFromErrno(errno);
  }
  return DosResult::AccessDenied;
}

void withdrawNumberedBackup(EarlierBackup& backup) {
  if (backup.numberedName.empty()) return;
  // Only while both names still hold the backup: once the commit replaced it,
  // the numbered name is the one left with its bytes.
  if (holdsFile(backup.directory, backup.name, backup.file) &&
      holdsFile(backup.directory, backup.numberedName, backup.file)) {
    ::unlinkat(backup.directory, backup.numberedName.c_str(), 0);
  }
  backup.numberedName.clear();
}

}  // namespace tin
