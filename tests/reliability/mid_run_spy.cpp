// Preloaded into a program to act in the middle of its run, at the first seek
// or write made while one of its temporaries ("*.tmp-*") stands in the current
// directory: both programs make one there, with every file they make in place.
//   TIN_SPY_MODES=path   writes "name mode" for every entry of the directory to path
//   TIN_SPY_SWAP=from:to renames `from` onto `to`, as another process might
//   TIN_SPY_SIGNAL=n     sends signal n to the program
// and, each at its own moment:
//   TIN_SPY_SIGNAL_AFTER=part:n  sends signal n right after the program creates
//                                a file (open, openat or linkat) whose name holds `part`
//   TIN_SPY_LISTING_WITHOUT_MEMORY=1  makes every opendir and fdopendir fail for want of memory,
//                                as the C library's own allocation in it can
//   TIN_SPY_SWAP_AT_RENAME=from:to  renames `from` onto `to` just before the
//                                program's own rename onto `to`, after all its checks
// Built without the sanitizers, as it is preloaded.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool acted = false;

bool temporaryPresent() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (strstr(entry->d_name, ".tmp-") != nullptr) found = true;
  }
  closedir(dir);
  return found;
}

void writeModes(const char* path) {
  FILE* out = fopen(path, "w");
  DIR* dir = opendir(".");
  if (out == nullptr || dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    struct stat info {};
    if (entry->d_name[0] == '.' || lstat(entry->d_name, &info) != 0) continue;
    fprintf(out, "%s %o\n", entry->d_name, static_cast<unsigned>(info.st_mode & 07777));
  }
  closedir(dir);
  fclose(out);
}

// Splits "first:second" at its last colon.
bool splitSetting(const char* name, char* first, std::size_t size, const char*& second) {
  const char* setting = getenv(name);
  if (setting == nullptr) return false;
  const char* colon = strrchr(setting, ':');
  if (colon == nullptr || static_cast<std::size_t>(colon - setting) >= size) return false;
  memcpy(first, setting, static_cast<std::size_t>(colon - setting));
  first[colon - setting] = '\0';
  second = colon + 1;
  return true;
}

bool signalled = false;

void signalAfterCreating(const char* name) {
  char part[4096] = {};
  const char* number = nullptr;
  if (signalled || name == nullptr ||
      !splitSetting("TIN_SPY_SIGNAL_AFTER", part, sizeof part, number) ||
      strstr(name, part) == nullptr) {
    return;
  }
  signalled = true;
  kill(getpid(), atoi(number));
}

bool swapped = false;

const char* lastComponent(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

void swapBeforeRenameOnto(const char* to) {
  char from[4096] = {};
  const char* onto = nullptr;
  if (swapped || to == nullptr ||
      !splitSetting("TIN_SPY_SWAP_AT_RENAME", from, sizeof from, onto) ||
      strcmp(lastComponent(to), lastComponent(onto)) != 0) {
    return;
  }
  swapped = true;
  syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, onto, 0);
}

void actOnce() {
  if (acted || !temporaryPresent()) return;
  acted = true;
  if (const char* path = getenv("TIN_SPY_MODES")) writeModes(path);
  if (const char* swap = getenv("TIN_SPY_SWAP")) {
    const char* colon = strchr(swap, ':');
    if (colon != nullptr) {
      char from[4096] = {};
      memcpy(from, swap,
             static_cast<size_t>(colon - swap) < sizeof from - 1 ? static_cast<size_t>(colon - swap)
                                                                 : sizeof from - 1);
      rename(from, colon + 1);
    }
  }
  if (const char* signal = getenv("TIN_SPY_SIGNAL")) kill(getpid(), atoi(signal));
}

}  // namespace

extern "C" off_t lseek(int descriptor, off_t offset, int whence) {
  using Seek = off_t (*)(int, off_t, int);
  static const auto real = reinterpret_cast<Seek>(dlsym(RTLD_NEXT, "lseek"));
  actOnce();
  return real(descriptor, offset, whence);
}

extern "C" off64_t lseek64(int descriptor, off64_t offset, int whence) {
  using Seek = off64_t (*)(int, off64_t, int);
  static const auto real = reinterpret_cast<Seek>(dlsym(RTLD_NEXT, "lseek64"));
  actOnce();
  return real(descriptor, offset, whence);
}

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  actOnce();
  return real(descriptor, bytes, count);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  const int descriptor = real(path, flags, mode);
  if (descriptor >= 0 && (flags & O_CREAT) != 0) signalAfterCreating(path);
  return descriptor;
}

extern "C" int open64(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  const int descriptor = real(path, flags, mode);
  if (descriptor >= 0 && (flags & O_CREAT) != 0) signalAfterCreating(path);
  return descriptor;
}

extern "C" int openat(int directory, const char* path, int flags, ...) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  const int descriptor = real(directory, path, flags, mode);
  if (descriptor >= 0 && (flags & O_CREAT) != 0) signalAfterCreating(path);
  return descriptor;
}

extern "C" int openat64(int directory, const char* path, int flags, ...) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  const int descriptor = real(directory, path, flags, mode);
  if (descriptor >= 0 && (flags & O_CREAT) != 0) signalAfterCreating(path);
  return descriptor;
}

extern "C" int linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
                      int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int result = real(fromDirectory, from, toDirectory, to, flags);
  if (result == 0) signalAfterCreating(to);
  return result;
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  swapBeforeRenameOnto(to);
  return real(from, to);
}

extern "C" int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  swapBeforeRenameOnto(to);
  return real(fromDirectory, from, toDirectory, to);
}

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                         unsigned flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  swapBeforeRenameOnto(to);
  return real(fromDirectory, from, toDirectory, to, flags);
}

extern "C" DIR* opendir(const char* path) {
  static const auto real = next<DIR* (*)(const char*)>("opendir");
  if (getenv("TIN_SPY_LISTING_WITHOUT_MEMORY") != nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  return real(path);
}

extern "C" DIR* fdopendir(int descriptor) {
  static const auto real = next<DIR* (*)(int)>("fdopendir");
  if (getenv("TIN_SPY_LISTING_WITHOUT_MEMORY") != nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  return real(descriptor);
}
