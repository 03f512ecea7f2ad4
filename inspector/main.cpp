#include <string>
#include <vector>

#include "inspector/tincookie_run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tin::guardStandardStreams();
  tin::installBreakHandling();
  tin::installOutOfMemoryHandling("tincookie: not enough memory");
  // Its work is standard output: a reader that stops early ends it, as it ends cat.
  tin::endQuietlyWhenReaderGoes();
  // The arguments as the host spells them (UTF-8), in the shape the run reads.
  std::vector<std::string> arguments = tin::programArguments(argc, argv);
  std::vector<char*> words{argc > 0 ? argv[0] : nullptr};
  for (std::string& argument : arguments) words.push_back(argument.data());
  words.push_back(nullptr);
  return tin::inspector::runTincookie(static_cast<int>(words.size() - 1), words.data());
}
