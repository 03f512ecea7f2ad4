/*
 * Gives the File a close-on-exec duplicate of descriptor 0 or 1, so programs started with exec do
 * not inherit it. The record is reset first, so a failure leaves it default.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_output.h"

namespace tin {

DosResult openStandardOutput(File& file) {
  file = File{};
  const int descriptor = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return dosResultFromErrno(errno);
  file.descriptor = descriptor;
  return DosResult::Ok;
}

DosResult openStandardInput(File& file) {
  file = File{};
  const int descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return dosResultFromErrno(errno);
  file.descriptor = descriptor;
  return DosResult::Ok;
}

}  // namespace tin
