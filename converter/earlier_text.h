// The text file a conversion replaces, perhaps edited by hand: whether the new
// text changes it, and the backup that keeps it then. No backup is ever lost
// on the way: a read-only one is not replaced, and one whose bytes differ from
// the text being kept keeps them under a numbered name first.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_result.h"
#include "platform/earlier_backup.h"
#include "platform/file_replacement.h"

namespace tin::converter {

// Whether a file stands under the replacement's target with bytes other than
// the temporary's. Only a differing file is worth keeping.
DosResult earlierTextDiffers(FileReplacement& replacement, bool& differs);

enum class BackupReadiness : std::uint8_t {
  Ready,     // the commit may keep the earlier text under backup.keepAs
  ReadOnly,  // a read-only file stands under the backup's name
  NotAFile,  // a directory, link or device stands there
  Failed,    // the backup could not be looked at or numbered
};

// Finds the backup `name` beside the replaced file (`given`: the path the run
// was given for it) and readies it: an earlier backup whose bytes differ from
// the replaced file's gets its numbered name (backup.numberedName).
BackupReadiness readyBackup(FileReplacement& replacement, std::string_view name,
                            std::string_view given, EarlierBackup& backup);

}  // namespace tin::converter
