// Writes cookie datafiles of the earlier layout for tests: the 83-byte header,
// 5-byte index entries (offset u32, length u8) and the scrambled bodies. The
// programs only read this layout; nothing in them writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace tin::testing {

struct LegacyDatafile {
  std::uint8_t version = 20;
  std::string description;           // stored as is, up to 40 characters
  std::vector<std::string> cookies;  // plain cookie texts, up to 255 bytes each
  std::uint32_t gapBeforeData = 0;   // bytes of filler between the index and the data area

  // Damage, each off by default.
  std::optional<std::uint32_t> cookieCount;           // a count other than cookies.size()
  std::optional<std::uint8_t> descriptionLengthByte;  // a stored length above 40
  std::optional<std::size_t> cutAt;                   // the file ends after this many bytes
  // A dataOffset stored in place of the one the bodies stand at, and an
  // amount added to every entry's offset: together they move where the
  // header and index put the bodies, which stay where they are.
  std::optional<std::uint32_t> dataOffset;
  std::uint32_t offsetShift = 0;
};

// The file's bytes: bodies back to back in index order from dataOffset.
Bytes encodeLegacyDatafile(const LegacyDatafile& datafile);
void writeLegacyDatafile(const std::string& path, const LegacyDatafile& datafile);

// Where the header and index put cookie i's body in an encoded file.
std::uint64_t legacyBodyPosition(const LegacyDatafile& datafile, std::size_t cookie);

}  // namespace tin::testing
