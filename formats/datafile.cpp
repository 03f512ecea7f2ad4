#include "formats/datafile.h"

#include <algorithm>
#include <cstring>

#include "formats/coding.h"
#include "platform/byte_mask.h"

namespace tin {
namespace {

constexpr std::size_t TitleAt = 0;
constexpr std::size_t VersionAt = TitleAt + 1 + TitleCapacity;
constexpr std::size_t DescriptionAt = VersionAt + 1;
constexpr std::size_t CookieCountAt = DescriptionAt + 1 + DescriptionCapacity;
constexpr std::size_t DataOffsetAt = CookieCountAt + 4;
static_assert(DataOffsetAt + 4 == HeaderSize);

template <std::size_t Capacity>
void encodeText(std::uint8_t* out, const ShortString<Capacity>& text) {
  out[0] = text.length;
  std::copy_n(text.chars.data(), text.length, out + 1);
}

template <std::size_t Capacity>
void decodeText(const std::uint8_t* in, ShortString<Capacity>& text) {
  text.length = static_cast<std::uint8_t>(std::min<std::size_t>(in[0], Capacity));
  std::copy_n(in + 1, Capacity, text.chars.data());
}

}  // namespace

void scrambleInto(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  // Every body byte of a collection passes through here, a cookie at a time:
  // sixteen bytes at once in the compiler's vector extension, which the
  // compiler's own vectoriser would only do behind a check that the ranges
  // do not overlap (and down a byte loop where they are the same).
  Bytes16 key{};
  key += ScrambleKey;
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, from + i, sizeof bytes);
    bytes ^= key;
    std::memcpy(to + i, &bytes, sizeof bytes);
  }
  if (i == count) return;
  if (count >= 16) {
    // The last sixteen bytes, no byte-by-byte tail: those already done are
    // taken as `to` holds them (in place they must not be scrambled twice),
    // the rest from `from`.
    static constexpr std::array<std::uint8_t, 32> KeepDone = [] {
      std::array<std::uint8_t, 32> keep{};
      for (std::size_t k = 0; k < 16; ++k) keep[k] = 0xFF;
      return keep;
    }();
    Bytes16 keep;
    std::memcpy(&keep, KeepDone.data() + (count - i), sizeof keep);
    Bytes16 done;
    std::memcpy(&done, to + count - 16, sizeof done);
    Bytes16 fresh;
    std::memcpy(&fresh, from + count - 16, sizeof fresh);
    fresh ^= key;
    const Bytes16 blended = (done & keep) | (fresh & ~keep);
    std::memcpy(to + count - 16, &blended, sizeof blended);
    return;
  }
  constexpr std::uint64_t WideKey = 0x0101010101010101ull * ScrambleKey;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, 8);
    word ^= WideKey;
    std::memcpy(to + i, &word, 8);
  }
  for (; i < count; ++i) to[i] = from[i] ^ ScrambleKey;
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

Layout layoutOf(const CookieHeader& header) {
  return header.version == CurrentVersion ? Layout::Current : Layout::Earlier;
}

std::uint64_t indexEntryPosition(Layout layout, std::uint32_t entryNumber) {
  return HeaderSize + std::uint64_t{indexEntrySize(layout)} * entryNumber;
}

std::uint64_t currentLayoutSize(std::uint64_t cookieCount, std::uint64_t dataSize) {
  // The index holds one entry more than there are cookies.
  return HeaderSize + IndexEntrySize * (cookieCount + 1) + dataSize;
}

std::uint64_t indexEndOf(const CookieHeader& header) {
  const Layout layout = layoutOf(header);
  return indexEntryPosition(layout, header.cookieCount + (layout == Layout::Current ? 1u : 0u));
}

std::uint64_t cookieBodyPosition(const CookieHeader& header, std::uint32_t offset) {
  return std::uint64_t{header.dataOffset} + offset;
}

}  // namespace tin
