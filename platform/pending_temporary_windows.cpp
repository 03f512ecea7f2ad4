// On Windows the console control handler runs on a thread of its own, so a
// lock is enough to keep it from reading half of a name.
#include <windows.h>

#include <mutex>
#include <string>

#include "platform/pending_temporary.h"
#include "platform/wide_text_windows.h"

namespace tin {
namespace {

struct Pending {
  std::mutex lock;
  std::wstring path;      // empty: nothing pending
  std::wstring workFile;  // empty: no work file to erase
};

Pending& pending() {
  static Pending state;
  return state;
}

}  // namespace

void notePendingTemporary(const std::string& hostPath) {
  Pending& state = pending();
  std::wstring wide = hostNameFromUtf8(hostPath);
  const std::lock_guard<std::mutex> guard(state.lock);
  state.path.swap(wide);
}

void forgetPendingTemporary() {
  Pending& state = pending();
  const std::lock_guard<std::mutex> guard(state.lock);
  state.path.clear();
}

void notePendingWorkFile(const std::string& hostPath) {
  Pending& state = pending();
  std::wstring wide = hostNameFromUtf8(hostPath);
  const std::lock_guard<std::mutex> guard(state.lock);
  state.workFile.swap(wide);
}

void forgetPendingWorkFile() {
  Pending& state = pending();
  const std::lock_guard<std::mutex> guard(state.lock);
  state.workFile.clear();
}

void erasePendingTemporary() {
  Pending& state = pending();
  // Held on purpose: the handler ends the process next, and the main thread
  // must not name another temporary in between.
  state.lock.lock();
  if (!state.path.empty()) DeleteFileW(state.path.c_str());
  if (!state.workFile.empty()) DeleteFileW(state.workFile.c_str());
}

}  // namespace tin
