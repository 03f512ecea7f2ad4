// Replacement on POSIX: a temporary created with O_EXCL beside the target, and
// rename(2), which swaps the name over in one step.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/created_files_posix.h"
#include "platform/fault_injection.h"
#include "platform/file_replacement.h"
#include "platform/name_lookup.h"
#include "platform/pending_temporary.h"

namespace tin {
namespace {

// Symbolic links followed by hand, as the kernel does: a link that points
// nowhere yet still names the file to create.
constexpr int MaxLinksFollowed = 40;
constexpr int TemporaryNameAttempts = 100;

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);  // with its '/', "/" for the root
}

// Follows symbolic links from `path` to the file they end at. `existing` tells
// whether a file stands there; `info` is its status then.
DosResult followLinks(std::string& path, bool& existing, struct stat& info) {
  for (int followed = 0; followed <= MaxLinksFollowed; ++followed) {
    if (lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return dosResultFromErrno(errno);
      existing = false;
      return DosResult::Ok;
    }
    if (!S_ISLNK(info.st_mode)) {
      existing = true;
      return DosResult::Ok;
    }
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return dosResultFromErrno(errno);
    if (static_cast<std::size_t>(length) >= target.size()) return DosResult::PathNotFound;
    target.resize(static_cast<std::size_t>(length));
    path = (!target.empty() && target.front() == '/') ? target : directoryOf(path) + target;
  }
  return DosResult::PathNotFound;  // a loop of links, as ELOOP would say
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

DosResult syncDirectoryOf(const std::string& path) {
  const InjectedFault fault = nextFault(FileOperation::Sync);
  if (fault.fires) return fault.code;
  const std::string directory = directoryOf(path);
  const int descriptor =
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

}  // namespace

FileReplacement::~FileReplacement() { abandonReplacement(*this); }

DosResult beginReplacement(std::string_view path, Durability durability,
                           FileReplacement& replacement) {
  abandonReplacement(replacement);
  const InjectedFault fault = nextFault(FileOperation::Create);
  if (fault.fires) return fault.code;

  std::string target;
  DosResult result = lookUpName(path, target);
  if (result != DosResult::Ok) return result;
  bool existing = false;
  struct stat info {};
  result = followLinks(target, existing, info);
  if (result != DosResult::Ok) return result;
  if (existing) {
    if (!S_ISREG(info.st_mode)) return DosResult::AccessDenied;
    if ((info.st_mode & S_IWUSR) == 0) return DosResult::AccessDenied;
  }

  const std::string stem = target + ".tmp-";
  std::string temporary;
  int descriptor = -1;
  for (unsigned attempt = 0; attempt < TemporaryNameAttempts && descriptor < 0; ++attempt) {
    temporary = stem + uniqueSuffix(attempt);
    const mode_t mode = existing ? (info.st_mode & 0777) : 0666;
    do {
      descriptor =
          ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0 && errno != EEXIST) return dosResultFromErrno(errno);
  }
  if (descriptor < 0) return DosResult::AccessDenied;
  notePendingTemporary(temporary);
  if (existing) {
    // The umask narrowed the bits given at creation; the replaced file's are wanted.
    (void)::fchmod(descriptor, info.st_mode & 07777);
    if (info.st_uid != geteuid() || info.st_gid != getegid()) {
      (void)::fchown(descriptor, info.st_uid, info.st_gid);  // works for root only
    }
  }
  noteCreatedFile(descriptor);
  replacement.file.descriptor = descriptor;
  replacement.targetPath = target;
  replacement.temporaryPath = temporary;
  replacement.durability = durability;
  replacement.targetExisted = existing;
  return DosResult::Ok;
}

namespace {

// The earlier file gets its second name through a hard link under a temporary
// name, renamed over `keepAs`: the target keeps the earlier file meanwhile.
DosResult keepEarlierFile(const std::string& target, std::string_view keepAs) {
  const std::string keep(keepAs);
  const std::string linked = keep + ".tmp-" + std::to_string(::getpid());
  ::unlink(linked.c_str());
  if (::link(target.c_str(), linked.c_str()) != 0) {
    return errno == ENOENT ? DosResult::Ok : dosResultFromErrno(errno);  // nothing to keep
  }
  if (::rename(linked.c_str(), keep.c_str()) != 0) {
    const int error = errno;
    ::unlink(linked.c_str());
    return dosResultFromErrno(error);
  }
  return DosResult::Ok;
}

}  // namespace

DosResult commitReplacement(FileReplacement& replacement, std::string_view keepEarlierAs) {
  if (!isPending(replacement)) return DosResult::FileNotOpen;
  DosResult result = DosResult::Ok;
  if (replacement.durability == Durability::Synced) {
    const InjectedFault fault = nextFault(FileOperation::Sync);
    if (fault.fires) {
      result = fault.code;
    } else if (::fdatasync(replacement.file.descriptor) != 0) {
      result = dosResultFromErrno(errno);
    }
  }
  if (result == DosResult::Ok) result = closeFile(replacement.file);
  if (result == DosResult::Ok && !keepEarlierAs.empty()) {
    result = keepEarlierFile(replacement.targetPath, keepEarlierAs);
  }
  if (result == DosResult::Ok) {
    const InjectedFault fault = nextFault(FileOperation::Rename);
    if (fault.fires) {
      result = fault.code;
    } else if (::rename(replacement.temporaryPath.c_str(), replacement.targetPath.c_str()) != 0) {
      result = dosResultFromErrno(errno);
    }
  }
  if (result != DosResult::Ok) {
    abandonReplacement(replacement);
    return result;
  }
  forgetPendingTemporary();
  replacement.temporaryPath.clear();
  if (replacement.durability == Durability::Synced) return syncDirectoryOf(replacement.targetPath);
  return DosResult::Ok;
}

void abandonReplacement(FileReplacement& replacement) {
  if (!isPending(replacement)) return;
  if (isOpen(replacement.file)) (void)closeFile(replacement.file);
  ::unlink(replacement.temporaryPath.c_str());
  forgetPendingTemporary();
  replacement.temporaryPath.clear();
}

}  // namespace tin
