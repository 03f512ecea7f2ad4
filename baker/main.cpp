/*
 * Prepares the process, break handling included, before runBaker, whose result becomes the exit
 * status.
 */
#include "baker/baking_run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tin::guardStandardStreams();
  tin::installBreakHandling();
  tin::installOutOfMemoryHandling(tin::baker::OutOfMemoryLine);
  return tin::baker::runBaker(argc, argv);
}
