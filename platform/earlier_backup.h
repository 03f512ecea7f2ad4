// The backup a replacement keeps of the file it replaces (UNTIN's .BAK). It is
// made beside that file, in the directory of a link's target rather than
// beside the link, so that the commit's second name never crosses a file
// system. A backup that stands there already is never discarded unasked:
// numberEarlierBackup gives its bytes the next free numbered name first
// (NAME.1, NAME.2, ...), as numbered backups are made elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_result.h"
#include "platform/file.h"
#include "platform/file_replacement.h"

namespace tin {

struct EarlierBackup {
  std::string name;    // as the host spells it in that directory (a case variant found there)
  std::string keepAs;  // what commitReplacement takes to keep the replaced file under it
  // The name alone where it stands beside the name the run was given, else
  // its path: a message must say where a backup went.
  std::string shown;
  bool exists = false;
  bool regular = false;      // a regular file (not a directory, link or device)
  bool readOnly = false;     // the host's read-only mark: the tools never replace such a file
  ReplacedFile file;         // what stood under the name when it was found
  std::string numberedName;  // where numberEarlierBackup kept it; empty until then
  int directory = -1;        // POSIX: the directory it stands in, open until the end

  EarlierBackup() = default;
  EarlierBackup(const EarlierBackup&) = delete;
  EarlierBackup& operator=(const EarlierBackup&) = delete;
  ~EarlierBackup();
};

// Finds `name` in the directory of the file `replacement` replaces (begun, not
// yet committed). `given` is the path the run was given for that file, to
// tell whether the backup stands beside it.
DosResult findEarlierBackup(const FileReplacement& replacement, std::string_view name,
                            std::string_view given, EarlierBackup& backup);
// Opens the backup found, for reading; AccessDenied when another file stands
// under its name now.
DosResult openEarlierBackup(const EarlierBackup& backup, File& file);
// Gives the backup found a second name, the first free one of name.1,
// name.2, ..., and sets numberedName. Its bytes then outlive the commit that
// replaces the backup.
DosResult numberEarlierBackup(EarlierBackup& backup);
// Takes the numbered name away again where the backup still stands under
// its own: for a commit that failed before it replaced it.
void withdrawNumberedBackup(EarlierBackup& backup);

}  // namespace tin
