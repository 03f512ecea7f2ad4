// Reads a current-layout datafile back for tests and checks that it is whole:
// the header, an index whose offsets run back to back, and a data area that
// ends the file.
#pragma once

#include <string>
#include <vector>

#include "formats/datafile.h"
#include "support/test_files.h"

namespace tin::testing {

struct DecodedDatafile {
  bool consistent = false;
  std::string problem;  // why it is not consistent
  CookieHeader header;
  std::vector<IndexEntry> entries;   // cookieCount entries, the trailing one left out
  std::vector<std::string> cookies;  // the plain cookie texts
};

DecodedDatafile decodeCurrentDatafile(const Bytes& file);

}  // namespace tin::testing
