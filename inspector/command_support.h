// What the commands share: the kind of file a name stands for, diagnostics
// that name the file, and standard output as a buffered file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/buffered_output.h"
#include "platform/dos_result.h"
#include "platform/file.h"

namespace tin::inspector {

// A name that ends in ".TIN" (any case) is a datafile; any other, a cookie text file.
bool namesDatafile(std::string_view name);

// "NAME: text" and "NAME:LINE: text" on standard error.
void reportProblem(std::string_view name, std::string_view text);
void reportProblemAt(std::string_view name, std::uint64_t line, std::string_view text);
// Why `name` could not be opened: "is a directory" where it is one, else
// "cannot open: " and the reason.
std::string openFailure(std::string_view name, DosResult result);

// Standard output, buffered. finishStandardOutput reports a failed write and
// turns the exit code into a failure; when the reader has gone away, the
// program ends there, quietly.
struct StandardOutput {
  File file;
  BufferedOutput output;
};

bool startStandardOutput(StandardOutput& out);
int finishStandardOutput(StandardOutput& out, int exitCode);

// Reads exactly `count` bytes at `position`; a short read is a failure.
DosResult readExactly(File& file, std::uint64_t position, void* bytes, std::size_t count);

}  // namespace tin::inspector
