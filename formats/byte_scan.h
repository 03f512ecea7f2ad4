// The scanning kernel: the one place with vector code. It finds the bytes of a
// small set in a buffer and scrambles bytes, sixteen to a compare in the
// compiler's vector extension (GCC and Clang); the reader, the trip rule and
// the writer are written plainly on top of it. Its test holds it to a
// byte-by-byte reference, also where the processor has no single instruction
// for a compare's mask.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// What a scan stops at: the bytes of `Set` and, where `Low` is not NoLowBytes,
// every byte up to `Low`, one compare for the whole class: text rarely holds a
// control byte, so a reader looking for CR, LF and Ctrl-Z stops at them all
// and passes over the others (a tab, say) where it finds them.
inline constexpr int NoLowBytes = -1;

template <int Low, std::uint8_t... Set>
[[gnu::always_inline]] inline std::uint32_t stopsIn16(const std::uint8_t* at) {
  Bytes16 bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  Bytes16 found{};
  if constexpr (sizeof...(Set) > 0) {
    const auto inSet = ((bytes == Set) | ...);
    std::memcpy(&found, &inSet, sizeof found);
  }
  if constexpr (Low != NoLowBytes) {
    const auto low = bytes <= static_cast<std::uint8_t>(Low);
    Bytes16 lowFound;
    std::memcpy(&lowFound, &low, sizeof lowFound);
    found |= lowFound;
  }
  return matchMask(found);
}

// Walks the stops in [from, end), front to back: one compare for each 32
// bytes, however many stops they hold.
template <int Low, std::uint8_t... Set>
class ByteScan {
 public:
  ByteScan() = default;  // over no bytes
  ByteScan(const std::uint8_t* from, const std::uint8_t* end)
      : bytes_(from), size_(static_cast<std::size_t>(end - from)) {
    found_ = size_ >= Step ? stopsIn32(bytes_) : stopsInShort();
  }

  // The next stop, or `end` once there is none.
  [[gnu::always_inline]] const std::uint8_t* next() {
    while (found_ == 0) {
      chunk_ += Step;
      if (chunk_ >= size_) return bytes_ + size_;
      found_ = stopsInChunk();
    }
    const std::uint8_t* at = bytes_ + chunk_ + std::countr_zero(found_);
    found_ &= found_ - 1;
    return at;
  }

  // The next stop at or behind `at`, or `end`: those in front of it are passed
  // over at once. `at` lies behind every stop given so far.
  [[gnu::always_inline]] const std::uint8_t* nextFrom(const std::uint8_t* at) {
    const auto offset = static_cast<std::size_t>(at - bytes_);
    if (offset - chunk_ < Step) {
      found_ &= ~std::uint32_t{0} << (offset - chunk_);
    } else if (offset < size_) {
      // Beyond the 32 bytes in hand (the text is longer than 32 then): the
      // walk goes on from `at`.
      chunk_ = offset;
      found_ = stopsInChunk();
    } else {
      chunk_ = size_;
      found_ = 0;
    }
    return next();
  }

 private:
  static constexpr std::size_t Step = 32;

  [[gnu::always_inline]] static std::uint32_t stopsIn32(const std::uint8_t* at) {
    return stopsIn16<Low, Set...>(at) | stopsIn16<Low, Set...>(at + 16) << 16;
  }
  // The stops of the 32 bytes from chunk_ on (inside a text of 32 or more);
  // the last piece: the text's last 32 bytes, their mask shifted down.
  [[gnu::always_inline]] std::uint32_t stopsInChunk() const {
    if (chunk_ + Step <= size_) return stopsIn32(bytes_ + chunk_);
    return stopsIn32(bytes_ + size_ - Step) >> (Step - (size_ - chunk_));
  }
  // A text shorter than 32 bytes, read without a byte behind its end: two
  // overlapping pieces of sixteen, or a copy among zeros.
  std::uint32_t stopsInShort() const {
    if (size_ >= 16) {
      return stopsIn16<Low, Set...>(bytes_) | stopsIn16<Low, Set...>(bytes_ + size_ - 16)
                                                  << (size_ - 16);
    }
    std::uint8_t copy[16] = {};
    if (size_ > 0) std::memcpy(copy, bytes_, size_);  // an empty text may have no bytes at all
    return stopsIn16<Low, Set...>(copy) & ((1u << size_) - 1);
  }

  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t chunk_ = 0;  // the offset of the 32 bytes `found_` covers
  std::uint32_t found_ = 0;
};

// The same walk asked for the first stop at or behind a place that only moves
// on: the stops in front of it are passed over. `end` once there is none.
template <int Low, std::uint8_t... Set>
class StopFinder {
 public:
  StopFinder() = default;  // over no bytes
  StopFinder(const std::uint8_t* from, const std::uint8_t* end)
      : scan_(from, end), end_(end), stop_(scan_.next()) {}

  [[gnu::always_inline]] const std::uint8_t* firstFrom(const std::uint8_t* at) {
    if (stop_ < at) stop_ = scan_.nextFrom(at);
    return stop_;
  }
  const std::uint8_t* end() const { return end_; }

 private:
  ByteScan<Low, Set...> scan_;
  const std::uint8_t* end_ = nullptr;
  const std::uint8_t* stop_ = nullptr;
};

// How many bytes from `from` on, up to `end`, are `byte`: the length of a run.
inline std::size_t runLength(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t byte) {
  const std::uint8_t* at = from;
  for (; end - at >= 16; at += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const auto same = bytes == byte;
    Bytes16 matches;
    std::memcpy(&matches, &same, sizeof matches);
    const std::uint32_t others = ~matchMask(matches) & 0xFFFFu;
    if (others != 0) return static_cast<std::size_t>(at - from) + std::countr_zero(others);
  }
  while (at < end && *at == byte) ++at;
  return static_cast<std::size_t>(at - from);
}

// to[i] = from[i] ^ key for `count` bytes; the two ranges are the same or do
// not overlap. (A plain loop is vectorised only behind a check that they do
// not overlap, and runs byte by byte where they are the same.)
inline void xorBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count,
                     std::uint8_t key) {
  Bytes16 keys{};
  keys += key;
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, from + i, sizeof bytes);
    bytes ^= keys;
    std::memcpy(to + i, &bytes, sizeof bytes);
  }
  if (count - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, sizeof word);
    word ^= 0x0101010101010101ull * key;
    std::memcpy(to + i, &word, sizeof word);
    i += 8;
  }
  for (; i < count; ++i) to[i] = from[i] ^ key;
}

}  // namespace tin
