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

// The file that stood under the name when the checks were made: the commit
// gives the name a file only while it still holds this one (or still nothing).
struct ReplacedFile {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t permissions = 0;  // the host's permission bits, where it has them
};

// Abandons itself (erases its temporary) when it goes out of scope uncommitted.
struct FileReplacement {
  File file;  // the temporary, open for reading and writing
  // The host path the commit gives the file; on POSIX its last component only,
  // relative to `directory`.
  std::string targetPath;
  std::string temporaryPath;  // the same for the temporary; empty once committed or abandoned
  int directory = -1;         // POSIX: the directory that holds both, open until the end
  ReplacedFile replaced;
  Durability durability = Durability::Fast;

  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();
};

// Checks the name first and changes nothing when it fails: a directory, a
// read-only file or anything but a regular file under the name gives
// AccessDenied. The name is looked up as file.h says. A symbolic link (a
// reparse point on Windows) is followed, so that the file it points to is
// replaced in its own directory, only when it ends at an existing regular file
// that the host's own open of the name reaches too, and, on POSIX, when it is
// owned by this user or by the owner of its directory, or that directory is not
// both sticky and world-writable (the rule the kernel applies to links planted
// in shared directories); any other link gives AccessDenied. Then creates the
// temporary beside the target, exclusively and private to its owner.
DosResult beginReplacement(std::string_view path, Durability durability,
                           FileReplacement& replacement);
// Gives the temporary the replaced file's permission bits (without set-user-ID,
// set-group-ID and sticky) or those a new file gets, and its owner and group
// where this user may (root keeps both; another user the group, where it is one
// of the user's groups); syncs it where the durability asks, closes it (a failed
// close fails the commit), and renames it onto the target, but only while the
// name still holds the file the checks looked at (AccessDenied otherwise). On
// failure the temporary is erased and the target is untouched. On success, when
// a file stood under the target and `keepEarlierAs` is not empty, that earlier
// file now stands under `keepEarlierAs` (an EarlierBackup's keepAs: a name in
// the target's own directory), an earlier file of that name replaced.
// What the host keeps with a file (Windows: attributes, ACL, alternate streams)
// passes from the earlier file to the new one.
DosResult commitReplacement(FileReplacement& replacement, std::string_view keepEarlierAs = {});
// Opens, for reading, the file that stood under the target when the
// replacement began (the one the checks looked at), so that a caller can
// compare it with the new one. When another file stands there now, gives
// AccessDenied with `another` set (the commit refuses then); any other
// failure is the open's own, and says nothing of what stands there.
DosResult openReplacedFile(const FileReplacement& replacement, File& file, bool& another);
// Closes and erases the temporary; the target stays as it was.
void abandonReplacement(FileReplacement& replacement);

inline bool isPending(const FileReplacement& replacement) {
  return !replacement.temporaryPath.empty();
}

}  // namespace tin
