// A length-prefixed text of fixed capacity (at most 255 characters). Storing a
// longer text keeps its first Capacity characters. Characters are bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tin {

template <std::size_t Capacity>
struct ShortString {
  static_assert(Capacity <= 255, "the length is one byte");
  std::uint8_t length = 0;
  std::array<char, Capacity> chars{};

  std::string_view view() const { return {chars.data(), length}; }
};

template <std::size_t Capacity>
void assignText(ShortString<Capacity>& text, std::string_view value) {
  const std::size_t kept = std::min(value.size(), Capacity);
  std::copy_n(value.data(), kept, text.chars.data());
  text.length = static_cast<std::uint8_t>(kept);
}

// Letters a-z become A-Z; every other byte, 128-255 included, stays.
inline char upperCaseAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace tin
