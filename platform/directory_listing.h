// A directory's files, for commands that take a directory in place of a list
// of files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_result.h"

namespace tin {

// Whether `name` is an existing directory (a link to one counts).
bool namesDirectory(std::string_view name);

// The names of the files (links to files count; directories do not) directly
// inside `directory`, in no particular order.
DosResult listFiles(std::string_view directory, std::vector<std::string>& names);

// The path of `name` inside `directory`, joined as the host joins them.
std::string pathInDirectory(std::string_view directory, std::string_view name);

}  // namespace tin
