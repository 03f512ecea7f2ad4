// The cookie datafile. Layout (all integers little-endian, no padding):
//
//   0   CookieHeader, HeaderSize bytes
//         0  title        ShortString<32>: length byte + 32 characters
//        33  version      u8 (CurrentVersion = current layout, else earlier)
//        34  description  ShortString<40>: length byte + 40 characters
//        75  cookieCount  u32
//        79  dataOffset   u32 (0 while the file is incomplete)
//  83   index: current layout cookieCount + 1 entries of IndexEntrySize bytes
//         (offset u32, length u16; the last entry describes no cookie);
//         earlier layout LegacyIndexEntrySize bytes (offset u32, length u8)
//  dataOffset  the cookie bodies back to back, each byte XOR ScrambleKey
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/coding.h"
#include "formats/short_string.h"

namespace tin {

inline constexpr std::size_t TitleCapacity = 32;
inline constexpr std::size_t DescriptionCapacity = 40;
// title + version + description + cookieCount + dataOffset
inline constexpr std::size_t HeaderSize =
    (1 + TitleCapacity) + 1 + (1 + DescriptionCapacity) + 4 + 4;
// offset + length
inline constexpr std::size_t IndexEntrySize = 4 + 2;
inline constexpr std::size_t LegacyIndexEntrySize = 4 + 1;
static_assert(HeaderSize == 83);

inline constexpr std::uint8_t CurrentVersion = 21;
// 31 characters, then the Ctrl-Z at which listing the file as text stops.
inline constexpr std::string_view DatafileTitle{"Crumbhollow Cookie 2.1 Datafile\x1a", 32};
static_assert(DatafileTitle.size() == TitleCapacity);

// Part of the format, not a secret: it only keeps the texts from showing in a viewer.
inline constexpr std::uint8_t ScrambleKey = 0x5A;

// The largest body an IndexEntry can describe, and the largest datafile whose
// offsets and positions stay non-negative 32-bit numbers.
inline constexpr std::uint32_t MaxCookieBodySize = 65535;
inline constexpr std::uint32_t MaxDatafileSize = 2147483647;

struct CookieHeader {
  ShortString<TitleCapacity> title;
  std::uint8_t version = 0;
  ShortString<DescriptionCapacity> description;
  std::uint32_t cookieCount = 0;
  std::uint32_t dataOffset = 0;
};

struct IndexEntry {
  std::uint32_t offset = 0;
  std::uint16_t length = 0;
};

struct LegacyIndexEntry {
  std::uint32_t offset = 0;
  std::uint8_t length = 0;
};

enum class Layout : std::uint8_t { Earlier, Current };

using EncodedHeader = std::array<std::uint8_t, HeaderSize>;
using EncodedIndexEntry = std::array<std::uint8_t, IndexEntrySize>;
using EncodedLegacyIndexEntry = std::array<std::uint8_t, LegacyIndexEntrySize>;

void scrambleBytes(std::uint8_t* bytes, std::size_t count);
// Scrambles `count` bytes on their way from `from` to `to`: one pass, not a copy and a pass.
// The two ranges are the same (as scrambleBytes has them) or do not overlap.
void scrambleInto(std::uint8_t* to, const std::uint8_t* from, std::size_t count);

EncodedHeader encodeHeader(const CookieHeader& header);
// Stored text lengths above a field's capacity are cut to the capacity.
CookieHeader decodeHeader(const EncodedHeader& bytes);

EncodedIndexEntry encodeIndexEntry(const IndexEntry& entry);
IndexEntry decodeIndexEntry(const EncodedIndexEntry& bytes);
LegacyIndexEntry decodeLegacyIndexEntry(const EncodedLegacyIndexEntry& bytes);
// An entry of either layout, from its indexEntrySize(layout) bytes. Inline:
// readers decode one for every cookie.
inline IndexEntry decodeIndexEntryOf(Layout layout, const std::uint8_t* bytes) {
  const std::uint16_t length = layout == Layout::Current ? decodeU16(bytes + 4) : bytes[4];
  return {decodeU32(bytes), length};
}
inline std::size_t indexEntrySize(Layout layout) {
  return layout == Layout::Current ? IndexEntrySize : LegacyIndexEntrySize;
}

Layout layoutOf(const CookieHeader& header);
std::uint64_t indexEntryPosition(Layout layout, std::uint32_t entryNumber);
// The size of a current-layout file with this many cookies and body bytes.
std::uint64_t currentLayoutSize(std::uint64_t cookieCount, std::uint64_t dataSize);
// The first byte behind the header and the index that cookieCount calls for.
std::uint64_t indexEndOf(const CookieHeader& header);
// dataOffset + offset without wrapping: a sum beyond 32 bits lies beyond every file.
std::uint64_t cookieBodyPosition(const CookieHeader& header, std::uint32_t offset);

}  // namespace tin
