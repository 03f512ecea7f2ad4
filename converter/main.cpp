/*
 * Sets up the streams, break and out-of-memory handling before the conversion run starts.
 */
#include "converter/conversion_run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tin::guardStandardStreams();
  tin::installBreakHandling();
  tin::installOutOfMemoryHandling(tin::converter::OutOfMemoryLine);
  return tin::converter::runConverter(argc, argv);
}
