// The commands of tincookie, each after its arguments are read. Each returns
// the exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/host_text_import.h"

namespace tin {

int checkFiles(const std::vector<std::string_view>& names);

// `number` is 1-based; without it, a cookie is drawn from `seed`.
int showCookie(std::string_view name, std::optional<std::uint64_t> number, std::uint64_t seed);

int writeText(std::string_view name);
int exportFortunes(std::string_view name);

struct ImportOptions {
  CookieSeparator separator = CookieSeparator::Decide;
  std::string_view description;
  bool strict = false;  // write nothing when a cookie is left out
};

int importHostFile(std::string_view name, const ImportOptions& options);

}  // namespace tin
