// The binary index that strfile writes beside a fortune file as NAME.dat: a
// header of six 32-bit big-endian fields (version, count of cookies, longest,
// shortest, flags, and the delimiter with three bytes of padding), then
// count + 1 offsets of 32 bits. Bakers meet it under a cookie text file's
// name; the header's fields agreeing with the file's size tell it from text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tin {

// version + numstr + longlen + shortlen + flags + delimiter and padding
inline constexpr std::size_t FortuneIndexHeaderSize = 4 + 4 + 4 + 4 + 4 + 4;
inline constexpr std::size_t FortuneIndexOffsetSize = 4;

// `count` first bytes of a file of `fileSize` bytes.
bool isFortuneIndex(const std::uint8_t* bytes, std::size_t count, std::uint64_t fileSize);

}  // namespace tin
