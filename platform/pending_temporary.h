// The files a break or an ending signal must erase: the temporary of an
// unfinished replacement, and a work file that does not yet hold what it must.
// The handler may only make async-signal-safe calls, so the names are held
// ready in the host's own spelling. Used inside platform/ only.
#pragma once

#include <string>

namespace tin {

void notePendingTemporary(const std::string& hostPath);
void forgetPendingTemporary();
void notePendingWorkFile(const std::string& hostPath);
void forgetPendingWorkFile();
// Async-signal-safe: erases every noted file.
void erasePendingTemporary();

}  // namespace tin
