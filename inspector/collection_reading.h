// Every cookie of a collection, from a datafile of either layout or from a
// cookie text file, in order, as the cookie texts TinFill stores.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "formats/datafile.h"
#include "platform/file.h"

namespace tin::inspector {

struct CollectionVisitor {
  // Called once, before the first cookie.
  std::function<void(std::string_view description)> description;
  std::function<void(std::string_view cookieText)> cookie;
  // Called in the place of a cookie that is reported and left out (too long
  // to bake, or lying inside a datafile's header or index), so that it still
  // counts in the cookies' numbers.
  std::function<void()> leftOut;
  // A datafile's cookie that lies inside its header or index is always
  // reported and left out. With this set, so is one that a trip through text
  // damages, and one that it changes otherwise is reported and kept.
  bool judgeTrip = false;
};

// Reads the collection `name` (the kind by its name) and hands each cookie to
// the visitor. Reports every failure itself; a datafile is read up to its
// first entry or body that lies outside the file. Returns the exit code:
// a failure when anything was reported.
int readCollection(std::string_view name, const CollectionVisitor& visitor);

// Hands each cookie of an open datafile whose index entry and body lie whole
// in the file to `visit`, in index order: its number (1-based), its offset in
// the data area and its body, unscrambled. With `cutAt`, stops at the first
// cookie that does not lie whole in the file and sets *cutAt to the cookies
// handed over before it (else to the cookie count); without it, skips those.
DosResult forEachDatafileCookie(File& file, std::uint64_t size, const CookieHeader& header,
                                const std::function<void(std::uint64_t number, std::uint32_t offset,
                                                         std::string_view body)>& visit,
                                std::uint64_t* cutAt = nullptr);

// Opens the datafile `name` and reads its header; `size` is the file's. Reports
// a failure or a file cut short inside the header, and gives false then.
bool openDatafileHeader(std::string_view name, File& file, std::uint64_t& size,
                        CookieHeader& header);

}  // namespace tin::inspector
