// Every cookie of a collection, from a datafile of either layout, a cookie
// text file or a fortune file, in order: as the cookie texts TinFill stores,
// or a fortune file's cookies as their lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "platform/file.h"

namespace tin::inspector {

// A cookie as its collection holds it: a cookie text ('|' after each line) or,
// with `lineEnd` LF, a fortune file's lines, each ended as in the file.
struct CookieView {
  std::string_view text;
  char lineEnd = LineSeparator;
};

struct CollectionVisitor {
  // Called once, before the first cookie.
  std::function<void(std::string_view description)> description;
  std::function<void(CookieView cookie)> cookie;
  // Called in the place of a cookie that is reported and left out (too long
  // to bake, or lying inside a datafile's header or index), so that it still
  // counts in the cookies' numbers.
  std::function<void()> leftOut;
  // A datafile's cookie that lies inside its header or index is always
  // reported and left out. With this set, so is one that a trip through text
  // damages, and one that it changes otherwise is reported and kept.
  bool judgeTrip = false;
};

// Reads the collection `name` (of the kind collectionKind finds) and hands each cookie to
// the visitor. Reports every failure itself; a datafile is read up to its
// first entry or body that lies outside the file. Returns the exit code:
// a failure when anything was reported.
int readCollection(std::string_view name, const CollectionVisitor& visitor);

// Opens the cookie text file `name` and hands its cookies, read into
// `cookie`, to `take` in order, up to the first for which it returns false.
// With `description`, sets it to the last description line read. A failure to
// open or read is reported under the name: false.
bool forEachTextCookie(std::string_view name, CookieText& cookie,
                       const std::function<bool(const CookieText& cookie)>& take,
                       Description* description = nullptr);

// Hands each cookie of an open datafile whose index entry and body lie whole
// in the file to `visit`, in index order: its number (1-based), its offset in
// the data area and its body, unscrambled. With `cutAt`, stops at the first
// cookie that does not lie whole in the file and sets *cutAt to the cookies
// handed over before it (else to the cookie count); without it, skips those.
DosResult forEachDatafileCookie(File& file, std::uint64_t size, const CookieHeader& header,
                                const std::function<void(std::uint64_t number, std::uint32_t offset,
                                                         std::string_view body)>& visit,
                                std::uint64_t* cutAt = nullptr);

// Cookie `number` (1-based, at most the count) of an open datafile: its index
// entry, then its body, unscrambled. Each gives an empty text, or what is
// wrong as a diagnostic's text (a read failure, an entry or body beyond the
// end, a body inside the header or index).
std::string readIndexEntryOf(File& file, std::uint64_t size, const CookieHeader& header,
                             std::uint64_t number, std::uint32_t& offset, std::size_t& length);
std::string readBodyOf(File& file, const CookieHeader& header, std::uint32_t offset,
                       std::size_t length, std::string& body);

// Opens the datafile `name` and reads its header; `size` is the file's. Reports
// a failure or a file cut short inside the header, and gives false then.
bool openDatafileHeader(std::string_view name, File& file, std::uint64_t& size,
                        CookieHeader& header);

}  // namespace tin::inspector
