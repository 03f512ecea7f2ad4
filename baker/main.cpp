/*
 * Installs the process-wide handling first, then returns runBaker's result as exit code.
 */
#include "baker/baking_run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tin::guardStandardStreams();
  tin::installBreakHandling();
  tin::installOutOfMemoryHandling(tin::OutOfMemoryLine);
  return tin::runBaker(argc, argv);
}
