// Shared by the fuzz targets: a private scratch directory for the files a
// target hands to the code under test, whole-file reads and writes, and the
// check that turns a broken property into a crash libFuzzer records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tin::fuzzing {

// Created on first use, under /dev/shm when it exists (no disk traffic), and
// removed with its files when the process exits normally.
const std::string& scratchDirectory();
std::string scratchFile(std::string_view name);

// Replaces the file's contents; aborts when the host refuses (not a finding).
void writeWholeFile(const std::string& path, std::string_view bytes);
// The file's bytes, or nothing when it does not exist.
std::optional<std::string> readWholeFile(const std::string& path);
void removeFile(const std::string& path);

// For LLVMFuzzerInitialize: sends standard output and standard error to
// /dev/null for the whole run, so that a program run in-process does not flood
// the log. It asks libFuzzer for it (-close_fd_mask=3, unless the command line
// already sets the mask): libFuzzer then dup2()s /dev/null over both streams
// itself after moving its own log and the sanitizer reports to a copy of
// standard error, which a plain dup2() here would silence too.
void silenceStandardStreams(int* argc, char*** argv);

// Reports `what` through the sanitizer's report stream and aborts when
// `condition` is false; libFuzzer then saves the input.
void require(bool condition, const char* what);

// Reads inputs front to back; a read past the end yields zeros/empty texts.
struct InputCursor {
  const std::uint8_t* data = nullptr;
  std::size_t left = 0;
};

std::uint8_t takeByte(InputCursor& cursor);
std::string_view takeBytes(InputCursor& cursor, std::size_t count);

}  // namespace tin::fuzzing
