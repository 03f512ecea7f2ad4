// Sixteen bytes as one vector (the compiler's vector extension, GCC and Clang),
// and the bit mask of which of them a compare matched: one instruction on a
// processor that has it, a few multiplications on any other.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tin {

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// Bit i set where byte i of `matches` (a compare's result: 0xFF or 0) is set,
// by multiplications: the top bit of each byte of a half gathered into its
// top byte. For a processor without a single instruction for it.
inline std::uint32_t matchMaskByMultiplying(Bytes16 matches) {
  std::uint64_t halves[2];
  std::memcpy(halves, &matches, sizeof halves);
  if constexpr (std::endian::native == std::endian::big) {
    halves[0] = __builtin_bswap64(halves[0]);
    halves[1] = __builtin_bswap64(halves[1]);
  }
  constexpr std::uint64_t TopBits = 0x8080808080808080ull;
  constexpr std::uint64_t Gather = 0x0002040810204081ull;
  const auto low = static_cast<std::uint32_t>(((halves[0] & TopBits) * Gather) >> 56);
  const auto high = static_cast<std::uint32_t>(((halves[1] & TopBits) * Gather) >> 56);
  return low | high << 8;
}

// The same, one instruction where the processor has it.
[[gnu::always_inline]] inline std::uint32_t matchMask(Bytes16 matches) {
#if defined(__SSE2__)
  __m128i wide;
  std::memcpy(&wide, &matches, sizeof wide);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(wide));
#else
  return matchMaskByMultiplying(matches);
#endif
}

// The mask of a compare of two vectors (each byte all ones where it held,
// else zero), bit i for byte i.
[[gnu::always_inline]] inline std::uint32_t maskOf(const auto& compared) {
  Bytes16 matches;
  std::memcpy(&matches, &compared, sizeof matches);
  return matchMask(matches);
}

}  // namespace tin
