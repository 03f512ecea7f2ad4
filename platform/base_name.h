// A run's base name, to which the run appends its extensions. It has two
// spellings (see name_lookup.h): upper-cased, for the console and for the
// files the run creates, and with the directories as the user spelled them,
// for finding those files.
#pragma once

#include <string>
#include <string_view>

namespace tin {

struct BaseName {
  std::string shown;   // upper-cased throughout
  std::string lookup;  // directories as spelled, the last component as shown
};

// Cuts a path before the last '.' of its last component, so that a dotted
// directory ("../fun", "my.dir/fun") never turns into another file's name and
// a dotted name ("quotes.v2.dat") keeps its dots. `shown` is the path
// upper-cased, `spelled` the same path as typed (its directories may differ).
BaseName cutExtension(std::string_view shown, std::string_view spelled);

}  // namespace tin
