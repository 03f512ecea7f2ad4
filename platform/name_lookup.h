// Case-insensitive names on a case-sensitive host. Every component of a path
// is taken as spelled when an entry of exactly that name exists; otherwise the
// entry that equals it ignoring ASCII letter case is used (the first in byte
// order when there are several); when there is none, the name stays as spelled.
// "." and ".." are taken as they are.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_result.h"

namespace tin {

// Finds the host's spelling of `path`. Fails with PathNotFound when a directory
// on the way does not exist, or with the mapped error of a look-up that fails
// for another reason. A missing last component is not a failure: it comes back
// as spelled, for the caller's open or creation to deal with.
DosResult lookUpName(std::string_view path, std::string& hostPath);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tin
