// The temporary of an unfinished replacement, kept where the break handler can
// erase it: the handler may only make async-signal-safe calls, so the name is
// held ready in the host's own spelling. Used inside platform/ only.
#pragma once

#include <string>

namespace tin {

void notePendingTemporary(const std::string& hostPath);
void forgetPendingTemporary();
// Async-signal-safe: erases the noted temporary, if any.
void erasePendingTemporary();

}  // namespace tin
