#include "inspector/tincookie_run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tin::guardStandardStreams();
  tin::installBreakHandling();
  return tin::runTincookie(argc, argv);
}
