// The path walk: each component opened with O_PATH | O_NOFOLLOW relative to
// the directory before it, looked at on its own descriptor, and only then
// followed, so that what was decided on is what is used.
#include "platform/safe_path_posix.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "platform/process.h"

namespace tin {
namespace {

// As many links as the kernel follows before it answers ELOOP.
constexpr int MaxLinksFollowed = 40;

using Components = std::deque<std::string>;

// The components of `path`, in order; a path that ends in '/' ends with an
// empty one, which names the directory itself.
Components componentsOf(const std::string& path) {
  Components components;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string component = path.substr(start, slash - start);
    if (slash == std::string::npos) {
      components.push_back(component);
      break;
    }
    if (!component.empty() && component != ".") components.push_back(component);
    start = slash + 1;
  }
  return components;
}

int openRoot(const std::string& path) {
  return ::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A link's text, read from its own descriptor.
bool readLink(int link, const struct stat& info, std::string& target) {
  target.assign(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
  const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return false;
  target.resize(static_cast<std::size_t>(length));
  return true;
}

// Replaces the directory the walk stands in.
void moveTo(PlaceInDirectory& place, int directory) {
  if (place.directory >= 0) ::close(place.directory);
  place.directory = directory;
}

// The kernel's own links (/proc/self/fd/0, which /dev/stdin leads to) name
// no path: only the kernel can follow them, and nobody can plant one.
bool isKernelsOwnDirectory(int directory) {
  struct statfs system {};
  return ::fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// Looks at `name` in the walk's directory. A link the rule lets through puts
// its target's components in front of `rest` (starting again at the root for
// an absolute one) and gives `link` true; a refused one gives AccessDenied. A
// link of the kernel's own is opened through, `entry` and `info` then being
// what it leads to, and `place.kernelLink` set.
DosResult lookAt(PlaceInDirectory& place, const std::string& name, Components& rest, int& links,
                 int& entry, struct stat& info, bool& link) {
  link = false;
  place.kernelLink = false;
  entry = ::openat(place.directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (entry < 0) return resultOfHostError(errno);
  if (::fstat(entry, &info) != 0) return resultOfHostError(errno);
  if (!S_ISLNK(info.st_mode)) return DosResult::Ok;
  struct stat directoryInfo {};
  if (::fstat(place.directory, &directoryInfo) != 0) return resultOfHostError(errno);
  if (++links > MaxLinksFollowed || !mayFollowLink(info, directoryInfo)) {
    return DosResult::AccessDenied;
  }
  if (isKernelsOwnDirectory(place.directory)) {
    ::close(entry);
    entry = ::openat(place.directory, name.c_str(), O_PATH | O_CLOEXEC);
    if (entry < 0 || ::fstat(entry, &info) != 0) return resultOfHostError(errno);
    place.kernelLink = true;
    return DosResult::Ok;
  }
  std::string target;
  if (!readLink(entry, info, target)) return DosResult::AccessDenied;
  Components followed = componentsOf(target);
  rest.insert(rest.begin(), followed.begin(), followed.end());
  if (target.starts_with('/')) {
    const int root = openRoot(target);
    if (root < 0) return resultOfHostError(errno);
    moveTo(place, root);
  }
  link = true;
  return DosResult::Ok;
}

struct Descriptor {
  int value = -1;
  ~Descriptor() {
    if (value >= 0) ::close(value);
  }
};

// Walks every component but the last, which stays in `rest`.
DosResult walkDirectories(PlaceInDirectory& place, Components& rest, int& links) {
  while (rest.size() > 1) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    Descriptor entry;
    struct stat info {};
    bool link = false;
    const DosResult looked = lookAt(place, name, rest, links, entry.value, info, link);
    if (looked == DosResult::FileNotFound) return DosResult::PathNotFound;
    if (looked != DosResult::Ok) return looked;
    if (link) continue;
    if (!S_ISDIR(info.st_mode)) return DosResult::PathNotFound;
    moveTo(place, std::exchange(entry.value, -1));
  }
  return DosResult::Ok;
}

}  // namespace

PlaceInDirectory::PlaceInDirectory(PlaceInDirectory&& other) noexcept
    : directory(std::exchange(other.directory, -1)),
      name(std::move(other.name)),
      kernelLink(other.kernelLink) {}

PlaceInDirectory& PlaceInDirectory::operator=(PlaceInDirectory&& other) noexcept {
  if (this != &other) {
    moveTo(*this, std::exchange(other.directory, -1));
    name = std::move(other.name);
    kernelLink = other.kernelLink;
  }
  return *this;
}

PlaceInDirectory::~PlaceInDirectory() {
  if (directory >= 0) ::close(directory);
}

bool mayFollowLink(const struct stat& link, const struct stat& directory) {
  const uid_t user = ::geteuid();
  if (link.st_uid == user) return true;
  const bool othersMayWrite = (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return !othersMayWrite && (directory.st_uid == user || directory.st_uid == 0);
}

bool isOthersFileInSharedDirectory(const struct stat& entry, const struct stat& directory) {
  const bool shared =
      (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return shared && entry.st_uid != ::geteuid() && entry.st_uid != directory.st_uid;
}

DosResult openPlaceOf(const std::string& path, PlaceInDirectory& place) {
  moveTo(place, openRoot(path));
  if (place.directory < 0) return resultOfHostError(errno);
  Components rest = componentsOf(path);
  int links = 0;
  const DosResult walked = walkDirectories(place, rest, links);
  if (walked != DosResult::Ok) return walked;
  place.name = rest.front();
  return DosResult::Ok;
}

DosResult resolvePlaceOf(const std::string& path, PlaceInDirectory& place, bool& existing,
                         struct stat& info, bool& followed) {
  existing = false;
  followed = false;
  moveTo(place, openRoot(path));
  if (place.directory < 0) return resultOfHostError(errno);
  Components rest = componentsOf(path);
  int links = 0;
  for (;;) {
    const DosResult walked = walkDirectories(place, rest, links);
    if (walked != DosResult::Ok) return walked;
    place.name = rest.front();
    // A directory's own path: nothing to follow, and no file to make there.
    if (place.name.empty() || place.name == "." || place.name == "..") {
      place.kernelLink = false;
      existing =
          ::fstatat(place.directory, place.name.empty() ? "." : place.name.c_str(), &info, 0) == 0;
      return DosResult::Ok;
    }
    rest.pop_front();
    Descriptor entry;
    bool link = false;
    const DosResult looked = lookAt(place, place.name, rest, links, entry.value, info, link);
    if (looked == DosResult::FileNotFound) {
      rest.push_front(place.name);
      return DosResult::Ok;  // nothing under the name
    }
    if (looked != DosResult::Ok) return looked;
    if (!link) {
      existing = true;
      return DosResult::Ok;
    }
    followed = true;
  }
}

DosResult resultOfHostError(int error) {
  if (error == ENOMEM) endForLackOfMemory();
  return dosResultFromErrno(error);
}

}  // namespace tin
