#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/name_lookup.h"
#include "platform/safe_path_posix.h"

namespace tin {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The entry of `directory` that equals `name` ignoring case, first in byte order.
DosResult findCaseVariant(const std::string& directory, std::string_view name,
                          std::string& variant) {
  variant.clear();
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.empty() ? "." : directory.c_str()));
  // A directory that may be searched but not listed has no variants to offer:
  // the name is used as spelled.
  if (!dir) return errno == EACCES ? DosResult::Ok : resultOfHostError(errno);
  bool found = false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view candidate(entry->d_name);
    if (!equalsIgnoringCase(candidate, name)) continue;
    if (!found || candidate < variant) variant = candidate;
    found = true;
  }
  // The end of the listing and a failed read look alike but for errno.
  if (errno != 0) return resultOfHostError(errno);
  return DosResult::Ok;
}

}  // namespace

DosResult lookUpName(std::string_view path, std::string& hostPath) {
  hostPath.clear();
  std::size_t start = 0;
  if (!path.empty() && path.front() == '/') {
    hostPath = "/";
    start = 1;
  }
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view component =
        path.substr(start, last ? std::string_view::npos : slash - start);
    const std::string directory = hostPath;
    std::string candidate = directory + std::string(component);
    if (!component.empty() && component != "." && component != "..") {
      struct stat info {};
      if (lstat(candidate.c_str(), &info) != 0) {
        const int error = errno;
        if (error != ENOENT) return resultOfHostError(error);
        std::string variant;
        const DosResult scan = findCaseVariant(directory, component, variant);
        if (scan != DosResult::Ok) return scan;
        if (!variant.empty()) {
          candidate = directory + variant;
        } else if (!last) {
          return DosResult::PathNotFound;
        }
      }
    }
    hostPath = candidate;
    if (last) break;
    hostPath += '/';
    start = slash + 1;
  }
  return DosResult::Ok;
}

}  // namespace tin
