// A File keeps its HANDLE in the int of the record, as file_windows.cpp says.
#include <windows.h>

#include <cstdint>

#include "platform/standard_output.h"

namespace tin {

namespace {

DosResult openStandardHandle(DWORD which, File& file) {
  file = File{};
  const HANDLE process = GetCurrentProcess();
  HANDLE duplicate = nullptr;
  const HANDLE output = GetStdHandle(which);
  // INVALID_HANDLE_VALUE equals the pseudo handle that GetCurrentProcess returns, so without this
  // test DuplicateHandle would succeed and give a handle to the process instead of a stream.
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return DosResult::FileNotOpen;
  if (!DuplicateHandle(process, output, process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return dosResultFromErrno(static_cast<int>(GetLastError()));
  }
  // Windows handles have 32 significant bits, so the int keeps the whole value even in a 64-bit
  // process.
  file.descriptor = static_cast<int>(reinterpret_cast<std::intptr_t>(duplicate));
  return DosResult::Ok;
}

}  // namespace

DosResult openStandardOutput(File& file) { return openStandardHandle(STD_OUTPUT_HANDLE, file); }

DosResult openStandardInput(File& file) { return openStandardHandle(STD_INPUT_HANDLE, file); }

}  // namespace tin
