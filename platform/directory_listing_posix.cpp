#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/directory_listing.h"
#include "platform/name_lookup.h"
#include "platform/safe_path_posix.h"

namespace tin {

bool namesDirectory(std::string_view name) {
  std::string hostPath;
  if (lookUpName(name, hostPath) != DosResult::Ok) return false;
  struct stat info {};
  return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

DosResult listFiles(std::string_view directory, std::vector<std::string>& names) {
  names.clear();
  std::string hostPath;
  if (const DosResult found = lookUpName(directory, hostPath); found != DosResult::Ok) {
    return found;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(hostPath.c_str()), ::closedir);
  if (!folder) return resultOfHostError(errno);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(folder.get()), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
      names.emplace_back(name);
    }
  }
  return resultOfHostError(errno);
}

std::string pathInDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

}  // namespace tin
