// A file being replaced: written under a temporary name in the directory of
// the file it replaces and given that file's name, in one rename, only once it
// is whole. Until then, and on every failure, Ctrl-C or crash, whatever stands
// under the name stays exactly as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_result.h"
#include "platform/file.h"

namespace tin {

enum class Durability : std::uint8_t {
  // Renamed into place as soon as it is whole: for files that can be made again.
  Fast,
  // Its bytes reach the disk before the rename, and the rename before the commit
  // returns: for a file that may replace the only copy of a user's work.
  Synced,
};

// Abandons itself (erases its temporary) when it goes out of scope uncommitted.
struct FileReplacement {
  File file;                  // the temporary, open for reading and writing
  std::string targetPath;     // the host path the commit gives the file
  std::string temporaryPath;  // empty once committed or abandoned
  Durability durability = Durability::Fast;
  bool targetExisted = false;  // a file stood under the target when the replacement began

  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();
};

// Checks the name first and changes nothing when it fails: a directory, a
// read-only file or anything but a regular file under the name gives
// AccessDenied. The name is looked up as file.h says; a symbolic link is
// followed, so that the file it points to is replaced in its own directory.
// Then creates the temporary beside the target, exclusively, with the
// permission bits of the file it will replace where there is one.
DosResult beginReplacement(std::string_view path, Durability durability,
                           FileReplacement& replacement);
// Closes the temporary (a failed close fails the commit), syncs it where the
// durability asks, and renames it onto the target. On failure the temporary
// is erased and the target is untouched. On success, when a file stood under
// the target and `keepEarlierAs` is not empty, that earlier file now stands
// under `keepEarlierAs`, an earlier file of that name replaced. What the host
// keeps with a file (Windows: attributes, ACL, alternate streams) passes from
// the earlier file to the new one.
DosResult commitReplacement(FileReplacement& replacement, std::string_view keepEarlierAs = {});
// Closes and erases the temporary; the target stays as it was.
void abandonReplacement(FileReplacement& replacement);

inline bool isPending(const FileReplacement& replacement) {
  return !replacement.temporaryPath.empty();
}

}  // namespace tin
