// TinFill with a fault from the environment; built for the fault matrix only.
#include "baker/baking_run.h"
#include "fault_driver.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tin::installBreakHandling();
  tin::installOutOfMemoryHandling(tin::baker::OutOfMemoryLine);
  return tin::testing::runWithFaultFromEnvironment(tin::baker::runBaker, argc, argv);
}
