/*
 * Adds up terminal columns by decoding one UTF-8 character at a time and looking it up in two
 * tables of ranges, one for width 0 and one for width 2; what stands in neither takes 1.
 */
#include "formats/display_width.h"

#include <cstdint>

namespace tin {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Besides combining marks this holds U+200B to U+200F, zero-width characters and direction marks,
// which take no column either.
constexpr Range Combining[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},
                               {0x0610, 0x061A}, {0x064B, 0x065F}, {0x1AB0, 0x1AFF},
                               {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF},
                               {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};

constexpr Range Wide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                          {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                          {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                          {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                          {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};

template <std::size_t N>
bool within(const Range (&ranges)[N], char32_t c) {
  for (const Range& range : ranges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// The character at `at` and its length in bytes, or nothing (length 0) where
// the bytes there are not UTF-8.
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 would pass U+10FFFF, so
  // none of them leads a character.
  length = lead < 0x80                    ? 1
           : lead >= 0xC2 && lead <= 0xDF ? 2
           : lead >= 0xE0 && lead <= 0xEF ? 3
           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                          : 0;
  if (length == 0 || at + length > text.size()) {
    length = 0;
    return 0;
  }
  // The mask leaves the lead byte's own bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E4 B8 AD
  // gives 4, then 0x138, then 0x4E2D.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      length = 0;
      return 0;
    }
    c = (c << 6) | (next & 0x3F);
  }
  return c;
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    const char32_t c = decodeAt(text, at, length);
    if (length == 0) {
      // Steps over a single byte, so that a character starting right behind it is still found.
      ++width;
      ++at;
      continue;
    }
    width += within(Combining, c) ? 0 : within(Wide, c) ? 2 : 1;
    at += length;
  }
  return width;
}

}  // namespace tin
