// The process's standard output (and input) as a File, so that the writers that write to
// a File can write there too.
#pragma once

#include "platform/dos_result.h"
#include "platform/file.h"

namespace tin {

// A handle of its own onto standard output: closing it leaves standard output open.
DosResult openStandardOutput(File& file);
// The same for standard input, for a command that reads "-".
DosResult openStandardInput(File& file);

}  // namespace tin
