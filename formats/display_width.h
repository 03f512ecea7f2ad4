// How many terminal columns a UTF-8 text takes: East Asian wide and fullwidth
// characters two, combining marks none, every other character one. Bytes that
// are not UTF-8 take one each, as a terminal shows them as a replacement.
#pragma once

#include <cstddef>
#include <string_view>

namespace tin {

std::size_t displayWidth(std::string_view text);

}  // namespace tin
