/*
 * Gives the fuzz targets a scratch directory, whole-file access, an aborting check and a cursor
 * over the input bytes. The directory is made on first use and shared by all later calls in the
 * process, then removed by an exit handler. A failed check ends in abort, which runs no exit
 * handlers.
 */
#include "fuzz_support.h"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tin::fuzzing {
namespace {

void removeScratch() {
  std::error_code error;
  // The error code overload reports a failed removal without a filesystem exception, which would
  // terminate the process if it left an exit handler.
  std::filesystem::remove_all(scratchDirectory(), error);
}

std::string makeScratch() {
  std::error_code error;
  const std::string base = std::filesystem::is_directory("/dev/shm", error)
                               ? std::string("/dev/shm")
                               : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/tin-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
  // real path.
  require(mkdtemp(pattern.data()) != nullptr, "cannot create the scratch directory");
  return pattern;
}

}  // namespace

const std::string& scratchDirectory() {
  // Never destroyed: removeScratch still needs it while exit runs.
  static const std::string* const path = [] {
    const auto* made = new std::string(makeScratch());
    std::atexit(removeScratch);
    return made;
  }();
  return *path;
}

std::string scratchFile(std::string_view name) {
  return scratchDirectory() + "/" + std::string(name);
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Closing flushes the buffer, so a late write error shows only now.
  require(!out.fail(), "cannot write a scratch file");
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

void silenceStandardStreams(int* argc, char*** argv) {
  // Static because *argv points into this vector after the function returns.
  static std::vector<char*> arguments;
  static char mask[] = "-close_fd_mask=3";
  arguments.assign(*argv, *argv + *argc);
  const bool maskGiven = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    return std::string_view(argument).starts_with("-close_fd_mask=");
  });
  if (maskGiven) return;
  arguments.push_back(mask);
  // Keeps argv[argc] null, as main's convention has it; the count below leaves this entry out.
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size() - 1);
  *argv = arguments.data();
}

void require(bool condition, const char* what) {
  if (condition) return;
  // Standard error may be silenced; the sanitizer's report stream never is.
  const std::string line = std::string("fuzz property broken: ") + what;
  __sanitizer_report_error_summary(line.c_str());
  std::abort();
}

std::uint8_t takeByte(InputCursor& cursor) {
  // Used-up input reads as zeros, so callers can decode any input without checking its length.
  if (cursor.left == 0) return 0;
  --cursor.left;
  return *cursor.data++;
}

std::string_view takeBytes(InputCursor& cursor, std::size_t count) {
  // A length byte of 200 with 5 bytes left yields those 5. The view points into the input itself
  // and must not outlive it.
  count = std::min(count, cursor.left);
  const std::string_view bytes(reinterpret_cast<const char*>(cursor.data), count);
  cursor.data += count;
  cursor.left -= count;
  return bytes;
}

}  // namespace tin::fuzzing
