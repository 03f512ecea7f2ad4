/*
 * Finds bytes in the windows or picks one to refill, by position first and then by age; hits and
 * refills stamp lastUse from one counter, so ages compare.
 */
#include "formats/read_ahead.h"

#include <algorithm>

namespace tin {

ReadWindow& ReadAhead::windowFor(std::uint64_t position, bool& goesOn) {
  ReadWindow* oldest = &windows_.front();
  ReadWindow* continued = nullptr;
  for (ReadWindow& window : windows_) {
    if (position >= window.start && position - window.start < window.filled) {
      goesOn = true;
      return window;
    }
    // An emptied window continues nothing. The search runs on, since a later window may hold the
    // position itself.
    if (window.filled > 0 && position == window.start + window.filled) continued = &window;
    if (window.lastUse < oldest->lastUse) oldest = &window;
  }
  goesOn = continued != nullptr;
  return continued ? *continued : *oldest;
}

const std::uint8_t* ReadAhead::heldElsewhere(std::uint64_t position, std::size_t count) {
  for (ReadWindow& window : windows_) {
    if (!holds(window, position, count)) continue;
    window.lastUse = ++uses_;
    last_ = &window;
    return window.bytes.get() + (position - window.start);
  }
  return nullptr;
}

ReadWindow& ReadAhead::refill(std::uint64_t position, std::size_t count) {
  bool goesOn = false;
  ReadWindow& window = windowFor(position, goesOn);
  window.lastUse = ++uses_;
  last_ = &window;
  if (!window.bytes) window.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(windowSize_);
  // With small counts, a continued stream asks for 4096, 8192, then 16384 bytes, capped at
  // windowSize_.
  const std::size_t size = goesOn ? std::min(window.readSize * 2, windowSize_) : FirstReadSize;
  window.readSize = std::max(size, count);
  window.start = position;
  // Until the caller sets it anew, no old bytes can be served under the new start.
  window.filled = 0;
  return window;
}

void ReadAhead::forget() {
  // The buffers stay allocated for later refills.
  for (ReadWindow& window : windows_) window.filled = 0;
  last_ = nullptr;
}

}  // namespace tin
