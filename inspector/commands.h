// The commands of tincookie, each after its arguments are read. Each returns
// the exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/host_text_import.h"

namespace tin::inspector {

int checkFiles(const std::vector<std::string_view>& names);

// `number` is 1-based; without it, a cookie is drawn from `seed`. `which`:
// "NAME:NUMBER" on standard error first.
int showCookie(std::string_view name, std::optional<std::uint64_t> number, std::uint64_t seed,
               bool which);

enum class LengthFilter : std::uint8_t { None, Short, Long };

inline constexpr std::uint64_t DefaultShortLength = 160;

struct DrawOptions {
  bool equal = false;  // a collection first, each equally likely, then a cookie in it
  LengthFilter filter = LengthFilter::None;
  std::uint64_t length = DefaultShortLength;  // characters shown, line ends not counted
  bool which = false;
};

// A PATH of a draw, with the share of the draw named for it (N%), if one.
struct DrawPath {
  std::string_view path;
  std::optional<std::uint32_t> percent;
};

// One cookie drawn from `seed` over every cookie of every collection the
// paths name (a directory names its collections); where a share is named or
// `equal` is set, a collection first by its share, then a cookie in it.
int drawCookie(const std::vector<DrawPath>& paths, const DrawOptions& options, std::uint64_t seed);

struct FindOptions {
  bool ignoreCase = false;
  bool fixedString = false;
  bool basic = false;     // a basic expression, as fortune -m reads it
  bool listOnly = false;  // NAME:NUMBER: and the first line, one line a cookie
};

// Exit code as grep's: 0 something matched, 1 nothing did, 2 trouble.
int findCookies(std::string_view pattern, const std::vector<std::string_view>& paths,
                const FindOptions& options);

int listCollections(const std::vector<std::string_view>& paths, bool equal);

int writeText(std::string_view name);
int exportFortunes(std::string_view name);

struct ImportOptions {
  CookieSeparator separator = CookieSeparator::Decide;
  std::string_view description;
  bool strict = false;  // write nothing when a cookie is left out
  // Where the text goes: empty for standard output, else a file that takes
  // the text only when it is whole.
  std::string_view output;
};

int importHostFile(std::string_view name, const ImportOptions& options);

}  // namespace tin::inspector
