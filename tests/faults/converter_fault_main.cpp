// UNTIN with a fault from the environment; built for the fault matrix only.
#include "converter/conversion_run.h"
#include "fault_driver.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tin::installBreakHandling();
  tin::installOutOfMemoryHandling(tin::converter::OutOfMemoryLine);
  return tin::testing::runWithFaultFromEnvironment(tin::converter::runConverter, argc, argv);
}
