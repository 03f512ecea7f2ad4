// The host's own look-up ignores letter case: a path is taken as spelled.
#include "platform/name_lookup.h"

namespace tin {

DosResult lookUpName(std::string_view path, std::string& hostPath) {
  hostPath = std::string(path);
  return DosResult::Ok;
}

}  // namespace tin
