#include "converter/earlier_text.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/file.h"

namespace tin::converter {
namespace {

// Whether two open files hold other bytes, each read from its start.
DosResult filesDiffer(File& mine, File& theirs, bool& differs) {
  constexpr std::size_t ChunkSize = 64 * 1024;
  differs = false;
  std::uint64_t mySize = 0;
  std::uint64_t theirSize = 0;
  DosResult result = fileSize(mine, mySize);
  if (result == DosResult::Ok) result = fileSize(theirs, theirSize);
  if (result == DosResult::Ok) result = seekFile(mine, 0);
  if (result == DosResult::Ok) result = seekFile(theirs, 0);
  if (result != DosResult::Ok) return result;
  if (mySize != theirSize) {
    differs = true;
    return DosResult::Ok;
  }
  const auto myBytes = std::make_unique_for_overwrite<std::uint8_t[]>(ChunkSize);
  const auto theirBytes = std::make_unique_for_overwrite<std::uint8_t[]>(ChunkSize);
  for (std::uint64_t left = mySize; left > 0 && !differs;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, ChunkSize));
    std::size_t movedMine = 0;
    std::size_t movedTheirs = 0;
    result = readFile(mine, myBytes.get(), wanted, movedMine);
    if (result == DosResult::Ok) result = readFile(theirs, theirBytes.get(), wanted, movedTheirs);
    if (result != DosResult::Ok) return result;
    differs = movedMine != wanted || movedTheirs != wanted ||
              std::memcmp(myBytes.get(), theirBytes.get(), wanted) != 0;
    left -= wanted;
  }
  return DosResult::Ok;
}

}  // namespace

DosResult earlierTextDiffers(FileReplacement& replacement, bool& differs) {
  differs = false;
  if (!replacement.replaced.exists) return DosResult::Ok;
  File earlier;
  // One that stood there must be compared: a failed open must not pass for
  // none, nor a refused one for another file.
  bool another = false;
  const DosResult opened = openReplacedFile(replacement, earlier, another);
  // Another file under the name now: the commit refuses it, and says so.
  if (another) return DosResult::Ok;
  if (opened != DosResult::Ok) return opened;
  const DosResult compared = filesDiffer(replacement.file, earlier, differs);
  const DosResult closed = closeFile(earlier);
  return compared != DosResult::Ok ? compared : closed;
}

BackupReadiness readyBackup(FileReplacement& replacement, std::string_view name,
                            std::string_view given, EarlierBackup& backup) {
  if (findEarlierBackup(replacement, name, given, backup) != DosResult::Ok) {
    return BackupReadiness::Failed;
  }
  if (!backup.exists) return BackupReadiness::Ready;
  if (!backup.regular) return BackupReadiness::NotAFile;
  if (backup.readOnly) return BackupReadiness::ReadOnly;
  // A backup that holds the very text being kept loses nothing when replaced.
  File earlier;
  File kept;
  bool another = false;
  DosResult result = openReplacedFile(replacement, earlier, another);
  if (result == DosResult::Ok) result = openEarlierBackup(backup, kept);
  bool differs = true;
  if (result == DosResult::Ok) result = filesDiffer(earlier, kept, differs);
  if (isOpen(earlier)) (void)closeFile(earlier);
  if (isOpen(kept)) (void)closeFile(kept);
  if (result != DosResult::Ok) return BackupReadiness::Failed;
  if (differs && numberEarlierBackup(backup) != DosResult::Ok) return BackupReadiness::Failed;
  return BackupReadiness::Ready;
}

}  // namespace tin::converter
