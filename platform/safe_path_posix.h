// Names walked one component at a time, each opened without following it, so
// that a symbolic link is followed only where the link rule allows it and no
// path is looked up again after the checks. Every name the programs open or
// create goes through here. Used inside platform/ only.
//
// The link rule: a link is followed only when it belongs to the user running
// the program, or when the directory that holds it can be written by nobody
// else (neither group- nor world-writable, and owned by that user or by root).
// Stricter than the kernel's fs.protected_symlinks on purpose: it holds in
// directories a group shares, and for names that are only read.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/dos_result.h"

namespace tin {

// An open directory (O_PATH) and a name in it; closes the directory when it
// goes out of scope.
struct PlaceInDirectory {
  int directory = -1;
  std::string name;  // the last component: may be "", "." or ".." for a directory's path
  // The name is a link of the kernel's own (in /proc), which only an open that
  // follows it can reach.
  bool kernelLink = false;

  PlaceInDirectory() = default;
  PlaceInDirectory(const PlaceInDirectory&) = delete;
  PlaceInDirectory& operator=(const PlaceInDirectory&) = delete;
  PlaceInDirectory(PlaceInDirectory&& other) noexcept;
  PlaceInDirectory& operator=(PlaceInDirectory&& other) noexcept;
  ~PlaceInDirectory();
};

// Whether `link`, found in `directory`, may be followed.
bool mayFollowLink(const struct stat& link, const struct stat& directory);

// Whether an entry found in `directory` belongs to another user whom a
// replacement would hand the new bytes, or whose file it would take away: in
// a sticky directory that others may write (world- or group-writable), one
// owned by neither this user nor the directory's owner. The kernel's
// fs.protected_regular=2 rule, applied whatever the machine's setting and
// whatever this user's privileges.
bool isOthersFileInSharedDirectory(const struct stat& entry, const struct stat& directory);

// Opens the directory that holds the last component of `path` (relative to
// the current directory unless absolute), every directory part walked by the
// link rule. A refused link gives AccessDenied, a missing directory
// PathNotFound.
DosResult openPlaceOf(const std::string& path, PlaceInDirectory& place);

// As openPlaceOf, and a link under the last component followed by the rule
// too, to the place of the entry it ends at. `existing` tells whether an entry
// (not a link) stands there, `info` its status; `followed` whether a link was
// followed on the way.
DosResult resolvePlaceOf(const std::string& path, PlaceInDirectory& place, bool& existing,
                         struct stat& info, bool& followed);

// The failure of a host call: out of memory ends the run as the program's
// out-of-memory handling says; anything else is mapped to its DOS result.
DosResult resultOfHostError(int error);

}  // namespace tin
