// Every cookie of a collection, from a datafile of either layout or from a
// cookie text file, in order, as the cookie texts TinFill stores.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "formats/datafile.h"
#include "platform/file.h"

namespace tin {

struct CollectionVisitor {
  // Called once, before the first cookie.
  std::function<void(std::string_view description)> description;
  std::function<void(std::string_view cookieText)> cookie;
  // Called for a cookie of a text file that is too long to bake, in its
  // place: it is reported, and counted in the cookies' numbers.
  std::function<void()> leftOut;
};

// Reads the collection `name` (the kind by its name) and hands each cookie to
// the visitor. Reports every failure itself; a datafile is read up to its
// first entry or body that lies outside the file. Returns the exit code.
int readCollection(std::string_view name, const CollectionVisitor& visitor);

// Opens the datafile `name` and reads its header; `size` is the file's. Reports
// a failure, a file cut short inside the header or a header that cannot be
// read on, and gives false then.
bool openDatafileHeader(std::string_view name, File& file, std::uint64_t& size,
                        CookieHeader& header);

}  // namespace tin
