/*
 * Decodes a baked datafile from memory and checks its layout strictly, front to back: header,
 * index, bodies, total size. Each check guards the reads after it, so their order matters. A
 * failure names its problem and leaves consistent unset, though header, cookies and entries
 * decoded so far stay in the result.
 */
#include "support/current_datafile.h"

#include <algorithm>

namespace tin::testing {

DecodedDatafile decodeCurrentDatafile(const Bytes& file) {
  DecodedDatafile result;
  if (file.size() < HeaderSize) {
    result.problem = "shorter than a header";
    return result;
  }
  EncodedHeader headerBytes{};
  std::copy_n(file.begin(), HeaderSize, headerBytes.begin());
  result.header = decodeHeader(headerBytes);
  const CookieHeader& header = result.header;
  if (header.title.view() != DatafileTitle || header.version != CurrentVersion) {
    result.problem = "title or version";
    return result;
  }
  // The index holds one entry more than there are cookies; 1ull widens the sum, so the largest
  // 32-bit count can't wrap to zero.
  const std::uint64_t dataOffset = indexEntryPosition(Layout::Current, header.cookieCount + 1ull);
  if (header.dataOffset != dataOffset || file.size() < dataOffset) {
    result.problem = "dataOffset";
    return result;
  }
  // Bodies of 5 and 3 bytes need offsets 0 and 5, and a file of dataOffset + 8 bytes.
  std::uint64_t expectedOffset = 0;
  for (std::uint32_t i = 0; i <= header.cookieCount; ++i) {
    EncodedIndexEntry entryBytes{};
    const auto at = static_cast<std::ptrdiff_t>(indexEntryPosition(Layout::Current, i));
    std::copy_n(file.begin() + at, IndexEntrySize, entryBytes.begin());
    const IndexEntry entry = decodeIndexEntry(entryBytes);
    if (i == header.cookieCount) {
      // No return here: the size check still runs and may replace this problem.
      if (entry.offset != 0 || entry.length != 0) result.problem = "trailing entry not zero";
      break;
    }
    if (entry.offset != expectedOffset) {
      result.problem = "offsets not back to back";
      return result;
    }
    if (dataOffset + entry.offset + entry.length > file.size()) {
      result.problem = "body beyond the end";
      return result;
    }
    Bytes body(
        file.begin() + static_cast<std::ptrdiff_t>(dataOffset + entry.offset),
        file.begin() + static_cast<std::ptrdiff_t>(dataOffset + entry.offset + entry.length));
    scrambleBytes(body.data(), body.size());
    result.cookies.emplace_back(body.begin(), body.end());
    result.entries.push_back(entry);
    expectedOffset += entry.length;
  }
  if (dataOffset + expectedOffset != file.size()) {
    result.problem = "file size is not dataOffset + the bodies";
    return result;
  }
  result.consistent = result.problem.empty();
  return result;
}

}  // namespace tin::testing
