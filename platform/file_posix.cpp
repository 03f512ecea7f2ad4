// The file services on POSIX (file.cpp puts the fault hook in front of them).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/created_files_posix.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_file.h"
#include "platform/name_lookup.h"
#include "platform/pending_posix.h"
#include "platform/pending_temporary.h"
#include "platform/safe_path_posix.h"

namespace tin {
namespace {

// Positions are 64-bit everywhere; a build with a narrower off_t would cut them silently.
static_assert(sizeof(off_t) >= 8, "the file services need 64-bit file offsets");

bool isReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

DosResult closeAndRefuse(int descriptor, DosResult result) {
  ::close(descriptor);
  return result;
}

int openRetrying(const PlaceInDirectory& place, int flags, mode_t mode = 0) {
  int descriptor;
  do {
    descriptor = ::openat(place.directory, place.name.c_str(), flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// A path that ends in "/", "." or "..": a directory, never a file.
bool namesDirectoryItself(const PlaceInDirectory& place) {
  return place.name.empty() || place.name == "." || place.name == "..";
}

// An existing file, reached by the link rule, opened without following
// anything more: a link put under the name after the walk is refused.
// `waitForWriter` false opens a FIFO without waiting for the other end.
DosResult openExisting(std::string_view path, int flags, bool waitForWriter, int& descriptor) {
  std::string hostPath;
  const DosResult found = lookUpName(path, hostPath);
  if (found != DosResult::Ok) return found;
  PlaceInDirectory place;
  bool existing = false;
  bool followed = false;
  struct stat info {};
  const DosResult resolved = resolvePlaceOf(hostPath, place, existing, info, followed);
  if (resolved != DosResult::Ok) return resolved;
  if (!existing) return resultOfHostError(ENOENT);
  if (namesDirectoryItself(place)) return DosResult::AccessDenied;
  const int nofollow = place.kernelLink ? 0 : O_NOFOLLOW;
  descriptor = openRetrying(place, flags | nofollow | (waitForWriter ? 0 : O_NONBLOCK));
  if (descriptor < 0) return errno == ELOOP ? DosResult::AccessDenied : resultOfHostError(errno);
  if (!waitForWriter) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return DosResult::Ok;
}

// The DOS rules, checked on the opened file itself so that nothing can be
// swapped in between: a directory is no file, and a read-only file is not
// written unless this process created it.
DosResult refuseByRules(int descriptor, bool writing) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return dosResultFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return DosResult::AccessDenied;
  if (writing && isReadOnly(info) && !isCreatedFile(descriptor)) return DosResult::AccessDenied;
  return DosResult::Ok;
}

}  // namespace

File::File(File&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)),
      writeBehind(std::exchange(other.writeBehind, false)),
      unsubmitted(std::exchange(other.unsubmitted, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = std::exchange(other.descriptor, -1);
    writeBehind = std::exchange(other.writeBehind, false);
    unsubmitted = std::exchange(other.unsubmitted, 0);
  }
  return *this;
}

File::~File() {
  if (descriptor >= 0) ::close(descriptor);
}

namespace {

int accessFlags(FileAccess access, bool inheritable) {
  int flags = inheritable ? 0 : O_CLOEXEC;
  switch (access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  return flags;
}

DosResult openChecked(std::string_view path, FileAccess access, File& file, bool inheritable,
                      bool waitForWriter) {
  file = File{};  // a reused record lets go of its old handle
  int descriptor = -1;
  const DosResult opened =
      openExisting(path, accessFlags(access, inheritable), waitForWriter, descriptor);
  if (opened != DosResult::Ok) return opened;
  const DosResult refused = refuseByRules(descriptor, access != FileAccess::Read);
  if (refused != DosResult::Ok) return closeAndRefuse(descriptor, refused);
  file.descriptor = descriptor;
  return DosResult::Ok;
}

}  // namespace

DosResult hostOpenFile(std::string_view path, FileAccess access, File& file, bool inheritable) {
  return openChecked(path, access, file, inheritable, true);
}

DosResult hostOpenFileWithMode(std::string_view path, std::uint8_t openMode, File& file) {
  const std::uint8_t accessBits = openMode & 0x07;
  if (accessBits > 2) return DosResult::InvalidAccessCode;
  const bool inheritable = (openMode & 0x80) == 0;
  return openChecked(path, static_cast<FileAccess>(accessBits), file, inheritable, false);
}

namespace {

// The directory and the entry that `path` names (found ignoring letter case),
// for a file to be made or erased there; a name of a directory itself is refused.
DosResult placeOfEntry(std::string_view path, PlaceInDirectory& place) {
  std::string hostPath;
  const DosResult found = lookUpName(path, hostPath);
  if (found != DosResult::Ok) return found;
  const DosResult placed = openPlaceOf(hostPath, place);
  if (placed != DosResult::Ok) return placed;
  return namesDirectoryItself(place) ? DosResult::AccessDenied : DosResult::Ok;
}

}  // namespace

DosResult hostCreateWorkFile(std::string_view path, File& file) {
  file = File{};
  PlaceInDirectory place;
  if (const DosResult placed = placeOfEntry(path, place); placed != DosResult::Ok) return placed;
  // Never through a link, and without waiting on a FIFO, so that the checks
  // below see the very file that will be emptied.
  const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  bool created = true;
  int descriptor = -1;
  {
    // Noted before an ending signal can come, so that the handler erases it.
    const EndingSignalsBlocked blocked;
    descriptor = openRetrying(place, flags | O_CREAT | O_EXCL, 0600);
    if (descriptor >= 0) notePendingWorkFileAt(place.directory, place.name);
  }
  if (descriptor < 0 && errno == EEXIST) {
    created = false;
    descriptor = openRetrying(place, flags);
  }
  if (descriptor < 0) return errno == ELOOP ? DosResult::AccessDenied : resultOfHostError(errno);
  const auto refuse = [&](DosResult result) {
    // What this call created goes again; what it found stays.
    if (created) {
      ::unlinkat(place.directory, place.name.c_str(), 0);
      forgetPendingWorkFile();
    }
    return closeAndRefuse(descriptor, result);
  };
  // Private whatever the umask: a umask that takes the owner's write bit
  // would otherwise leave a work file that no later run may take over.
  if (created) (void)::fchmod(descriptor, 0600);
  if (const auto inspectFailure = injectedFailure(FileOperation::Inspect))
    return refuse(*inspectFailure);
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return refuse(resultOfHostError(errno));
  if (!created) {
    // Another user's file, or one with a second name, would hand the bodies to
    // someone else: only a stale work file of this user's is taken over.
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_nlink != 1 ||
        isReadOnly(info)) {
      return refuse(DosResult::AccessDenied);
    }
    if (const auto truncateFailure = injectedFailure(FileOperation::Truncate))
      return refuse(*truncateFailure);
    if (::ftruncate(descriptor, 0) != 0) return refuse(resultOfHostError(errno));
    (void)::fchmod(descriptor, 0600);  // private from here on, as a new one is
    notePendingWorkFileAt(place.directory, place.name);
  }
  ::fcntl(descriptor, F_SETFL, O_RDWR);  // blocking again
  if (created) noteCreatedFile(descriptor);
  file.descriptor = descriptor;
  return DosResult::Ok;
}

DosResult createScratchFile(File& file) {
  file = File{};
  const char* named = std::getenv("TMPDIR");
  const std::string directory = named != nullptr && named[0] == '/' ? named : "/tmp";
  // Unnamed, the file cannot be planted, found or left behind.
  int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a fresh name, made exclusively.
    std::string path = directory + "/scratch-XXXXXX";
    descriptor = ::mkostemp(path.data(), O_CLOEXEC);
    if (descriptor >= 0) ::unlink(path.c_str());
  }
  if (descriptor < 0) return dosResultFromErrno(errno);
  file.descriptor = descriptor;
  return DosResult::Ok;
}

void keepWorkFile() { forgetPendingWorkFile(); }

DosResult hostReadFile(File& file, void* buffer, std::size_t count, std::size_t& moved) {
  moved = 0;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  auto* bytes = static_cast<char*>(buffer);
  while (moved < count) {
    const ssize_t got = ::read(file.descriptor, bytes + moved, count - moved);
    if (got < 0) {
      if (errno == EINTR) continue;
      return dosResultFromErrno(errno);
    }
    if (got == 0) break;
    moved += static_cast<std::size_t>(got);
  }
  return DosResult::Ok;
}

namespace {

// Starts writing out what is dirty once a few megabytes have gathered. Only a
// hint: the sync before the commit is what makes the bytes safe, so a failure
// here changes nothing.
void handOnWrittenBytes(File& file, std::size_t written) {
  constexpr std::uint64_t Gathered = 4 * 1024 * 1024;
  file.unsubmitted += written;
  if (file.unsubmitted < Gathered) return;
  file.unsubmitted = 0;
  (void)::sync_file_range(file.descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// A write at the current position, or at `position` when there is one.
DosResult writeBytes(File& file, std::optional<std::uint64_t> position, const void* buffer,
                     std::size_t count, std::size_t& moved) {
  moved = 0;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  const auto* bytes = static_cast<const char*>(buffer);
  while (moved < count) {
    const ssize_t put = position ? ::pwrite(file.descriptor, bytes + moved, count - moved,
                                            static_cast<off_t>(*position + moved))
                                 : ::write(file.descriptor, bytes + moved, count - moved);
    if (put < 0) {
      if (errno == EINTR) continue;
      return dosResultFromErrno(errno);
    }
    if (put == 0) return DosResult::DiskFull;
    moved += static_cast<std::size_t>(put);
  }
  if (file.writeBehind) handOnWrittenBytes(file, moved);
  return DosResult::Ok;
}

}  // namespace

DosResult hostWriteFile(File& file, const void* buffer, std::size_t count, std::size_t& moved) {
  return writeBytes(file, std::nullopt, buffer, count, moved);
}

bool takesWritesWhole(const File& /*file*/) { return false; }

DosResult hostWriteFileAt(File& file, std::uint64_t position, const void* buffer, std::size_t count,
                          std::size_t& moved) {
  return writeBytes(file, position, buffer, count, moved);
}

namespace {

// The copy through our own memory, for hosts and file systems that cannot copy
// between two files themselves.
DosResult copyThroughMemory(File& from, File& to, std::uint64_t count, std::uint64_t& moved) {
  constexpr std::size_t BlockSize = 256 * 1024;
  const auto block = std::make_unique<char[]>(BlockSize);
  while (moved < count) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(BlockSize, count - moved));
    const ssize_t got = ::read(from.descriptor, block.get(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return dosResultFromErrno(errno);
    if (got == 0) return DosResult::Ok;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          ::write(to.descriptor, block.get() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return dosResultFromErrno(errno);
      if (put == 0) return DosResult::DiskFull;
      done += put;
      moved += static_cast<std::uint64_t>(put);
    }
  }
  return DosResult::Ok;
}

}  // namespace

DosResult hostCopyFileBytes(File& from, File& to, std::uint64_t count, std::uint64_t& moved) {
  moved = 0;
  if (!isOpen(from) || !isOpen(to)) return DosResult::FileNotOpen;
  while (moved < count) {
    const ssize_t copied =
        ::copy_file_range(from.descriptor, nullptr, to.descriptor, nullptr, count - moved, 0);
    if (copied < 0) {
      if (errno == EINTR) continue;
      const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                               errno == EOPNOTSUPP || errno == EBADF;
      if (unsupported && moved == 0) return copyThroughMemory(from, to, count, moved);
      return dosResultFromErrno(errno);
    }
    // Some file systems answer "nothing copied" where they cannot copy at all.
    if (copied == 0 && moved == 0) return copyThroughMemory(from, to, count, moved);
    if (copied == 0) break;
    moved += static_cast<std::uint64_t>(copied);
  }
  return DosResult::Ok;
}

DosResult fileKind(File& file, FileKind& kind) {
  kind = FileKind::Regular;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  struct stat info {};
  if (fstat(file.descriptor, &info) != 0) return resultOfHostError(errno);
  if (S_ISFIFO(info.st_mode)) kind = FileKind::Fifo;
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) kind = FileKind::Device;
  if (S_ISSOCK(info.st_mode)) kind = FileKind::Socket;
  return DosResult::Ok;
}

DosResult hostSeekFile(File& file, std::uint64_t position) {
  if (!isOpen(file)) return DosResult::FileNotOpen;
  if (::lseek(file.descriptor, static_cast<off_t>(position), SEEK_SET) < 0) {
    return dosResultFromErrno(errno);
  }
  return DosResult::Ok;
}

DosResult filePosition(File& file, std::uint64_t& position) {
  position = 0;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  const off_t at = ::lseek(file.descriptor, 0, SEEK_CUR);
  if (at < 0) return dosResultFromErrno(errno);
  position = static_cast<std::uint64_t>(at);
  return DosResult::Ok;
}

DosResult fileSize(File& file, std::uint64_t& size) {
  size = 0;
  if (!isOpen(file)) return DosResult::FileNotOpen;
  struct stat info {};
  if (fstat(file.descriptor, &info) != 0) return dosResultFromErrno(errno);
  size = static_cast<std::uint64_t>(info.st_size);
  return DosResult::Ok;
}

DosResult hostCloseFile(File& file) {
  const int descriptor = std::exchange(file.descriptor, -1);
  // Linux releases the descriptor even when close reports an error: never retry.
  return ::close(descriptor) == 0 ? DosResult::Ok : dosResultFromErrno(errno);
}

DosResult hostEraseFile(std::string_view path) {
  PlaceInDirectory place;
  if (const DosResult placed = placeOfEntry(path, place); placed != DosResult::Ok) return placed;
  // The entry itself, not what a link under the name points to: that is what goes.
  const int entry = openRetrying(place, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (entry < 0) return resultOfHostError(errno);
  struct stat info {};
  if (fstat(entry, &info) != 0) return closeAndRefuse(entry, resultOfHostError(errno));
  const bool created = isCreatedFile(entry);
  if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && isReadOnly(info) && !created)) {
    return closeAndRefuse(entry, DosResult::AccessDenied);
  }
  if (::unlinkat(place.directory, place.name.c_str(), 0) != 0) {
    return closeAndRefuse(entry, resultOfHostError(errno));
  }
  if (created) forgetCreatedFile(entry);
  ::close(entry);
  return DosResult::Ok;
}

}  // namespace tin
