// Replacement on POSIX: a temporary created with O_EXCL beside the target, and
// a rename, which swaps the name over in one step. Every name is taken relative
// to the descriptor of the directory that holds it, so that what the checks
// looked at is what the commit acts on, and no path is looked up twice.
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/created_files_posix.h"
#include "platform/fault_injection.h"
#include "platform/file_replacement.h"
#include "platform/name_lookup.h"
#include "platform/pending_posix.h"
#include "platform/pending_temporary.h"
#include "platform/safe_path_posix.h"

namespace tin {
namespace {

constexpr int TemporaryNameAttempts = 100;

DosResult closeAndFail(int descriptor, DosResult result) {
  if (descriptor >= 0) ::close(descriptor);
  return result;
}

// Resolves the output name, by the link rule, to the directory and name of
// the file to replace: the name itself, or the file a link under it ends at.
// `info` is that file's status when `existing`. A link that ends nowhere is
// refused, so that no file is ever created through one, and so is another
// user's file in a sticky directory that others may write.
DosResult resolveTarget(const std::string& hostPath, int& directory, std::string& name,
                        bool& existing, struct stat& info) {
  PlaceInDirectory place;
  bool followed = false;
  DosResult result = resolvePlaceOf(hostPath, place, existing, info, followed);
  if (result != DosResult::Ok) return result;
  if (place.name.empty() || place.name == "." || place.name == "..") {
    return DosResult::AccessDenied;  // a directory's path
  }
  // Nothing is created through a link, nor written through one of the kernel's own.
  if ((!existing && followed) || place.kernelLink) return DosResult::AccessDenied;
  struct stat directoryInfo {};
  if (::fstat(place.directory, &directoryInfo) != 0) return resultOfHostError(errno);
  if (existing && isOthersFileInSharedDirectory(info, directoryInfo)) {
    return DosResult::AccessDenied;
  }
  directory = std::exchange(place.directory, -1);
  name = place.name;
  return DosResult::Ok;
}

// Six characters that differ between processes and between calls, for a
// name that O_EXCL then makes sure of.
std::string uniqueSuffix(unsigned attempt) {
  static unsigned calls = 0;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long value = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(getpid()) << 12) ^ (++calls * 7919u) ^
                        (attempt * 104729u);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string suffix;
  for (int i = 0; i < 6; ++i, value >>= 5) suffix += digits[value & 31];
  return suffix;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool isOneOfMyGroups(gid_t group) {
  if (group == getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.end();
}

// The replaced file's owner and group where this user may keep them, then its
// permission bits; a new file gets what the umask gives one. Set-user-ID,
// set-group-ID and sticky bits are never carried over to a file this run wrote.
// Best effort: a file system that keeps no owners or modes keeps the file's own.
void giveFinalAttributes(const FileReplacement& replacement) {
  const int descriptor = replacement.file.descriptor;
  const ReplacedFile& replaced = replacement.replaced;
  if (!replaced.exists) {
    (void)::fchmod(descriptor, 0666 & ~currentUmask());
    return;
  }
  if (geteuid() == 0) {
    (void)::fchown(descriptor, replaced.owner, replaced.group);
  } else if (replaced.group != getegid() && isOneOfMyGroups(replaced.group)) {
    (void)::fchown(descriptor, static_cast<uid_t>(-1), replaced.group);
  }
  (void)::fchmod(descriptor, replaced.permissions & 0777);
}

bool isReplacedFile(const struct stat& info, const ReplacedFile& replaced) {
  return replaced.exists && static_cast<std::uint64_t>(info.st_dev) == replaced.device &&
         static_cast<std::uint64_t>(info.st_ino) == replaced.inode;
}

// Whether the name still holds the file the checks looked at, or still nothing.
DosResult checkNameUnchanged(const FileReplacement& replacement) {
  if (const auto failure = injectedFailure(FileOperation::Inspect)) return *failure;
  struct stat info {};
  if (::fstatat(replacement.directory, replacement.targetPath.c_str(), &info,
                AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return dosResultFromErrno(errno);
    return replacement.replaced.exists ? DosResult::AccessDenied : DosResult::Ok;
  }
  return isReplacedFile(info, replacement.replaced) ? DosResult::Ok : DosResult::AccessDenied;
}

// Where a file stood, the two names are swapped in one step and what came out
// is looked at: anything but the file the checks looked at is swapped back,
// so that the check holds at the very moment the name changes hands. Ending
// signals wait meanwhile: until the earlier file is gone, the temporary's name
// holds it, and the handler must not erase it.
DosResult exchangeWithTarget(const FileReplacement& replacement) {
  const int directory = replacement.directory;
  const char* from = replacement.temporaryPath.c_str();
  const char* to = replacement.targetPath.c_str();
  const EndingSignalsBlocked blocked;
  if (::renameat2(directory, from, directory, to, RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return resultOfHostError(errno);
    // A file system that cannot swap: the check made just before stands.
    if (::renameat(directory, from, directory, to) != 0) return resultOfHostError(errno);
    forgetPendingTemporary();
    return DosResult::Ok;
  }
  struct stat out {};
  if (::fstatat(directory, from, &out, AT_SYMLINK_NOFOLLOW) != 0 ||
      !isReplacedFile(out, replacement.replaced)) {
    (void)::renameat2(directory, from, directory, to, RENAME_EXCHANGE);
    return DosResult::AccessDenied;
  }
  // The earlier file's other names, the kept one among them, keep it.
  (void)::unlinkat(directory, from, 0);
  forgetPendingTemporary();
  return DosResult::Ok;
}

DosResult renameOntoTarget(const FileReplacement& replacement) {
  if (const auto failure = injectedFailure(FileOperation::Rename)) return *failure;
  if (replacement.replaced.exists) return exchangeWithTarget(replacement);
  const int directory = replacement.directory;
  const char* from = replacement.temporaryPath.c_str();
  const char* to = replacement.targetPath.c_str();
  // Where there was nothing, nothing may have come in the meantime.
  if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return DosResult::Ok;
  if (errno != EINVAL && errno != ENOSYS) return resultOfHostError(errno);
  if (::renameat(directory, from, directory, to) != 0) return resultOfHostError(errno);
  return DosResult::Ok;
}

DosResult syncDirectory(int directory) {
  if (const auto failure = injectedFailure(FileOperation::Sync)) return *failure;
  const int descriptor = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory this user may write but not read cannot be opened to be synced:
  // the rename stands, and the file system writes it out in its own time.
  if (descriptor < 0 && errno == EACCES) return DosResult::Ok;
  if (descriptor < 0) return dosResultFromErrno(errno);
  const bool synced = ::fsync(descriptor) == 0;
  const int error = errno;
  ::close(descriptor);
  // A file system that cannot sync a directory has nothing to sync.
  return synced || error == EINVAL ? DosResult::Ok : dosResultFromErrno(error);
}

void closeDirectory(FileReplacement& replacement) {
  if (replacement.directory >= 0) ::close(replacement.directory);
  replacement.directory = -1;
}

}  // namespace

FileReplacement::~FileReplacement() { abandonReplacement(*this); }

DosResult beginReplacement(std::string_view path, Durability durability,
                           FileReplacement& replacement) {
  abandonReplacement(replacement);
  closeDirectory(replacement);
  if (const auto failure = injectedFailure(FileOperation::Create)) return *failure;

  std::string hostPath;
  DosResult result = lookUpName(path, hostPath);
  if (result != DosResult::Ok) return result;
  int directory = -1;
  std::string name;
  bool existing = false;
  struct stat info {};
  result = resolveTarget(hostPath, directory, name, existing, info);
  if (result != DosResult::Ok) return result;
  if (existing && (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0)) {
    return closeAndFail(directory, DosResult::AccessDenied);
  }

  const std::string stem = name + ".tmp-";
  std::string temporary;
  int descriptor = -1;
  for (unsigned attempt = 0; attempt < TemporaryNameAttempts && descriptor < 0; ++attempt) {
    temporary = stem + uniqueSuffix(attempt);
    // Private until whole: the bits it is to have come just before the commit.
    // Noted before an ending signal can come, so that the handler erases it.
    const EndingSignalsBlocked blocked;
    do {
      descriptor = ::openat(directory, temporary.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) notePendingTemporaryAt(directory, temporary);
    if (descriptor < 0 && errno != EEXIST) return closeAndFail(directory, resultOfHostError(errno));
  }
  if (descriptor < 0) return closeAndFail(directory, DosResult::AccessDenied);
  noteCreatedFile(descriptor);
  replacement.file.descriptor = descriptor;
  replacement.directory = directory;
  replacement.targetPath = name;
  replacement.temporaryPath = temporary;
  replacement.durability = durability;
  replacement.file.writeBehind = durability == Durability::Synced;
  replacement.replaced = ReplacedFile{};
  if (existing) {
    replacement.replaced = {true,
                            static_cast<std::uint64_t>(info.st_dev),
                            static_cast<std::uint64_t>(info.st_ino),
                            info.st_uid,
                            info.st_gid,
                            static_cast<std::uint32_t>(info.st_mode & 07777)};
  }
  return DosResult::Ok;
}

namespace {

// The earlier file gets its second name through a hard link under a temporary
// name, renamed over `keepAs`: the target keeps the earlier file meanwhile.
// The link is made from the very file the checks looked at, in its directory,
// and `keepAs` is a name in that same directory: a link never crosses a file
// system.
DosResult keepEarlierFile(const FileReplacement& replacement, std::string_view keepAs) {
  // A bare name stands in the target's own directory; a path is walked as
  // every name is.
  PlaceInDirectory kept;
  int directory = replacement.directory;
  std::string keep(keepAs);
  if (keep.find('/') != std::string::npos) {
    const DosResult result = openPlaceOf(keep, kept);
    if (result != DosResult::Ok) return result;
    directory = kept.directory;
    keep = kept.name;
  }
  if (keep.empty() || keep == "." || keep == "..") return DosResult::AccessDenied;
  struct stat directoryInfo {};
  struct stat earlierKept {};
  if (::fstat(directory, &directoryInfo) != 0) return resultOfHostError(errno);
  if (::fstatat(directory, keep.c_str(), &earlierKept, AT_SYMLINK_NOFOLLOW) == 0 &&
      isOthersFileInSharedDirectory(earlierKept, directoryInfo)) {
    return DosResult::AccessDenied;
  }
  const std::string linked = keep + ".tmp-" + std::to_string(::getpid());
  // No ending signal between the link and its rename or removal: the second
  // name is never left behind.
  const EndingSignalsBlocked blocked;
  ::unlinkat(directory, linked.c_str(), 0);
  if (::linkat(directory, replacement.targetPath.c_str(), directory, linked.c_str(), 0) != 0) {
    return errno == ENOENT ? DosResult::Ok : resultOfHostError(errno);  // nothing to keep
  }
  if (::renameat(directory, linked.c_str(), directory, keep.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(directory, linked.c_str(), 0);
    return resultOfHostError(error);
  }
  return DosResult::Ok;
}

}  // namespace

DosResult openReplacedFile(const FileReplacement& replacement, File& file, bool& another) {
  another = false;
  if (!replacement.replaced.exists) return DosResult::FileNotFound;
  const int descriptor = ::openat(replacement.directory, replacement.targetPath.c_str(),
                                  O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return dosResultFromErrno(errno);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 ||
      static_cast<std::uint64_t>(info.st_dev) != replacement.replaced.device ||
      static_cast<std::uint64_t>(info.st_ino) != replacement.replaced.inode) {
    ::close(descriptor);
    another = true;
    return DosResult::AccessDenied;
  }
  file = File{};
  file.descriptor = descriptor;
  return DosResult::Ok;
}

DosResult commitReplacement(FileReplacement& replacement, std::string_view keepEarlierAs) {
  if (!isPending(replacement)) return DosResult::FileNotOpen;
  giveFinalAttributes(replacement);
  DosResult result = DosResult::Ok;
  if (replacement.durability == Durability::Synced) {
    if (const auto failure = injectedFailure(FileOperation::Sync)) {
      result = *failure;
    } else if (::fdatasync(replacement.file.descriptor) != 0) {
      result = dosResultFromErrno(errno);
    }
  }
  if (result == DosResult::Ok) result = closeFile(replacement.file);
  if (result == DosResult::Ok) result = checkNameUnchanged(replacement);
  if (result == DosResult::Ok && !keepEarlierAs.empty() && replacement.replaced.exists) {
    result = keepEarlierFile(replacement, keepEarlierAs);
  }
  if (result == DosResult::Ok) result = renameOntoTarget(replacement);
  if (result != DosResult::Ok) {
    abandonReplacement(replacement);
    closeDirectory(replacement);
    return result;
  }
  forgetPendingTemporary();
  replacement.temporaryPath.clear();
  if (replacement.durability == Durability::Synced) result = syncDirectory(replacement.directory);
  closeDirectory(replacement);
  return result;
}

void abandonReplacement(FileReplacement& replacement) {
  if (!isPending(replacement)) {
    closeDirectory(replacement);
    return;
  }
  if (isOpen(replacement.file)) (void)closeFile(replacement.file);
  ::unlinkat(replacement.directory, replacement.temporaryPath.c_str(), 0);
  forgetPendingTemporary();
  replacement.temporaryPath.clear();
  closeDirectory(replacement);
}

}  // namespace tin
