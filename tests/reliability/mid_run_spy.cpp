// Preloaded into a program to act in the middle of its run, at the first seek
// or write made while one of its temporaries ("*.tmp-*") stands in the current
// directory: both programs make one there, with every file they make in place.
//   TIN_SPY_MODES=path   writes "name mode" for every entry of the directory to path
//   TIN_SPY_SWAP=from:to renames `from` onto `to`, as another process might
//   TIN_SPY_SIGNAL=n     sends signal n to the program
// Built without the sanitizers, as it is preloaded.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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
