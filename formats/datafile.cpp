/*
 * Converts the header and index entries between structs and their stored bytes, and computes
 * positions in the datafile without touching a file itself. The header's version selects the
 * layout, which sets the entry size and with it where each entry and the index's end lie. Cookie
 * bodies go through a separate XOR pass.
 */
#include "formats/datafile.h"

#include <algorithm>
#include <cstring>

#include "formats/byte_scan.h"
#include "formats/coding.h"

namespace tin {
namespace {

constexpr std::size_t TitleAt = 0;
// Each offset adds the size of the field before it, length byte included: 0 + 1 + 32 = 33.
constexpr std::size_t VersionAt = TitleAt + 1 + TitleCapacity;
constexpr std::size_t DescriptionAt = VersionAt + 1;
constexpr std::size_t CookieCountAt = DescriptionAt + 1 + DescriptionCapacity;
constexpr std::size_t DataOffsetAt = CookieCountAt + 4;
static_assert(DataOffsetAt + 4 == HeaderSize);

// Bytes behind the text keep the zeros encodeHeader starts with. The length must not exceed
// Capacity, or the copy runs into the next field.
template <std::size_t Capacity>
void encodeText(std::uint8_t* out, const ShortString<Capacity>& text) {
  out[0] = text.length;
  std::copy_n(text.chars.data(), text.length, out + 1);
}

template <std::size_t Capacity>
void decodeText(const std::uint8_t* in, ShortString<Capacity>& text) {
  // A stored title length of 200 becomes 32. All Capacity characters are copied, whatever the
  // length.
  text.length = static_cast<std::uint8_t>(std::min<std::size_t>(in[0], Capacity));
  std::copy_n(in + 1, Capacity, text.chars.data());
}

}  // namespace

// XOR with the same key undoes itself, so one call both scrambles and restores: 0x41 becomes 0x1B,
// then 0x41 again.
void scrambleInto(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  xorBytes(to, from, count, ScrambleKey);
}

void scrambleBytes(std::uint8_t* bytes, std::size_t count) { scrambleInto(bytes, bytes, count); }

EncodedHeader encodeHeader(const CookieHeader& header) {
  EncodedHeader bytes{};
  encodeText(bytes.data() + TitleAt, header.title);
  bytes[VersionAt] = header.version;
  encodeText(bytes.data() + DescriptionAt, header.description);
  encodeU32(bytes.data() + CookieCountAt, header.cookieCount);
  encodeU32(bytes.data() + DataOffsetAt, header.dataOffset);
  return bytes;
}

CookieHeader decodeHeader(const EncodedHeader& bytes) {
  CookieHeader header;
  decodeText(bytes.data() + TitleAt, header.title);
  header.version = bytes[VersionAt];
  decodeText(bytes.data() + DescriptionAt, header.description);
  header.cookieCount = decodeU32(bytes.data() + CookieCountAt);
  header.dataOffset = decodeU32(bytes.data() + DataOffsetAt);
  return header;
}

EncodedIndexEntry encodeIndexEntry(const IndexEntry& entry) {
  EncodedIndexEntry bytes{};
  encodeU32(bytes.data(), entry.offset);
  encodeU16(bytes.data() + 4, entry.length);
  return bytes;
}

IndexEntry decodeIndexEntry(const EncodedIndexEntry& bytes) {
  return {decodeU32(bytes.data()), decodeU16(bytes.data() + 4)};
}

LegacyIndexEntry decodeLegacyIndexEntry(const EncodedLegacyIndexEntry& bytes) {
  return {decodeU32(bytes.data()), bytes[4]};
}

// Any version but 21 counts as earlier, higher ones too.
Layout layoutOf(const CookieHeader& header) {
  return header.version == CurrentVersion ? Layout::Current : Layout::Earlier;
}

// Widened before multiplying, as a large entry number times 6 can exceed 32 bits.
std::uint64_t indexEntryPosition(Layout layout, std::uint32_t entryNumber) {
  return HeaderSize + std::uint64_t{indexEntrySize(layout)} * entryNumber;
}

std::uint64_t currentLayoutSize(std::uint64_t cookieCount, std::uint64_t dataSize) {
  // The index holds one entry more than there are cookies.
  return HeaderSize + IndexEntrySize * (cookieCount + 1) + dataSize;
}

// With 3 cookies the index ends at 83 + 6 * 4 = 107 in the current layout, at 83 + 5 * 3 = 98 in
// the earlier one.
std::uint64_t indexEndOf(const CookieHeader& header) {
  const Layout layout = layoutOf(header);
  return indexEntryPosition(layout, header.cookieCount + (layout == Layout::Current ? 1u : 0u));
}

std::uint64_t cookieBodyPosition(const CookieHeader& header, std::uint32_t offset) {
  return std::uint64_t{header.dataOffset} + offset;
}

}  // namespace tin
