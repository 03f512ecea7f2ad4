/*
 * Whole-file and directory helpers built on the standard library, with each path going through
 * fileSystemPath before it is used. The text versions wrap the byte versions, so line ends pass
 * through unchanged. Writing and making a directory throw on failure, while a file that cannot be
 * opened for reading gives nullopt.
 */
#include "support/test_files.h"

// The parts that are the same on every host; test_files_<host>.cpp has the rest.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tin::testing {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void writeFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(fileSystemPath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed too, so this one check covers both the open and the
  // write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeFileText(const std::string& path, const std::string& text) {
  writeFileBytes(path, bytesOf(text));
}

std::optional<Bytes> readFileBytes(const std::string& path) {
  std::ifstream in(fileSystemPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> readFileText(const std::string& path) {
  const auto bytes = readFileBytes(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::vector<std::string> listDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fileSystemPath(path))) {
    names.push_back(utf8Name(entry.path().filename()));
  }
  // Directory iteration has no defined order, so tests could not compare the names unsorted.
  std::sort(names.begin(), names.end());
  return names;
}

void makeDirectory(const std::string& path) {
  // This also throws when the directory already exists, because create_directory then returns
  // false.
  if (!std::filesystem::create_directory(fileSystemPath(path)))
    throw std::runtime_error("cannot make " + path);
}

bool isDirectory(const std::string& path) {
  // With the error_code overload a missing path gives false instead of an exception.
  std::error_code error;
  return std::filesystem::is_directory(fileSystemPath(path), error);
}

}  // namespace tin::testing
