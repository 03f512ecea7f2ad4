// The three programs' libraries linked into one binary, which runs the one its
// first argument names. Each program keeps its names in a namespace of its own;
// were two of them to define the same name, this binary would still link, with
// one program's definition serving both, and the tests of it would show it.
#include <cstring>

#include "baker/baking_run.h"
#include "converter/conversion_run.h"
#include "inspector/tincookie_run.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The program's own command line: its name, then its arguments.
  if (std::strcmp(argv[1], "TinFill") == 0) return tin::baker::runBaker(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "UNTIN") == 0) return tin::converter::runConverter(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "tincookie") == 0) {
    return tin::inspector::runTincookie(argc - 1, argv + 1);
  }
  return 2;
}
