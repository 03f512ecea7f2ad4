/*
 * Keeps one process-wide list of file identities, read from open descriptors and not from names,
 * so a renamed file is still recognised. A file whose identity cannot be read is neither noted nor
 * found. The list has no lock, so calls must not overlap between threads.
 */
#include "platform/created_files_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace tin {
namespace {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t bornSeconds = 0;
  std::uint32_t bornNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(int descriptor) {
  struct statx info {};
  // The empty path with AT_EMPTY_PATH asks about the descriptor itself.
  if (statx(descriptor, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return std::nullopt;
  }
  FileIdentity identity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, 0, 0};
  // Without a birth time both fields stay zero, and device and inode alone decide.
  if (info.stx_mask & STATX_BTIME) {
    identity.bornSeconds = info.stx_btime.tv_sec;
    identity.bornNanoseconds = info.stx_btime.tv_nsec;
  }
  return identity;
}

std::vector<FileIdentity>& createdFiles() {
  static std::vector<FileIdentity> files;
  return files;
}

}  // namespace

void noteCreatedFile(int descriptor) {
  if (const auto identity = identityOf(descriptor)) createdFiles().push_back(*identity);
}

bool isCreatedFile(int descriptor) {
  const auto identity = identityOf(descriptor);
  const auto& files = createdFiles();
  return identity && std::find(files.begin(), files.end(), *identity) != files.end();
}

void forgetCreatedFile(int descriptor) {
  // Removes every equal entry, so a file noted twice is forgotten in one call.
  if (const auto identity = identityOf(descriptor)) std::erase(createdFiles(), *identity);
}

}  // namespace tin
