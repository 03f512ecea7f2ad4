/*
 * Tells strfile's index by two tests on its header: the version must be 1 or 2, and the file's
 * size must be exactly what the count calls for.
 */
#include "formats/fortune_index.h"

namespace tin {
namespace {

std::uint32_t decodeBigEndianU32(const std::uint8_t* in) {
  return (static_cast<std::uint32_t>(in[0]) << 24) | (static_cast<std::uint32_t>(in[1]) << 16) |
         (static_cast<std::uint32_t>(in[2]) << 8) | static_cast<std::uint32_t>(in[3]);
}

}  // namespace

bool isFortuneIndex(const std::uint8_t* bytes, std::size_t count, std::uint64_t fileSize) {
  if (count < FortuneIndexHeaderSize) return false;
  // strfile has written versions 1 and 2 of the index.
  const std::uint32_t version = decodeBigEndianU32(bytes);
  if (version != 1 && version != 2) return false;
  // In 64 bits the largest count, 4294967295, plus one does not wrap to 0.
  const std::uint64_t cookies = decodeBigEndianU32(bytes + 4);
  return fileSize == FortuneIndexHeaderSize + (cookies + 1) * FortuneIndexOffsetSize;
}

}  // namespace tin
