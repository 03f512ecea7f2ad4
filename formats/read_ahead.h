// Read-ahead over a file, for readers that jump about in it: a few windows of
// its bytes, each serving one stream of reads. A window that a read goes on
// from doubles its next refill, up to its size; a read that jumps starts with
// a small one. So a datafile read front to back costs a few large reads, and
// bodies scattered over it one small read each, not a window's worth.
//
// The windows only keep bytes: the caller reads them from the host into the
// window that refill() gives, and says how many it got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tin {

inline constexpr std::size_t FirstReadSize = 4 * 1024;

struct ReadWindow {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint64_t start = 0;
  std::size_t filled = 0;
  std::size_t readSize = 0;  // what its last refill asked for
  std::uint64_t lastUse = 0;
};

class ReadAhead {
 public:
  ReadAhead(std::size_t windowCount, std::size_t windowSize)
      : windows_(windowCount), windowSize_(windowSize) {}

  // The bytes [position, position + count) where a window holds them all,
  // else nullptr.
  const std::uint8_t* held(std::uint64_t position, std::size_t count) {
    // Most reads go on in the window the last one used.
    if (last_ != nullptr && holds(*last_, position, count)) {
      last_->lastUse = ++uses_;
      return last_->bytes.get() + (position - last_->start);
    }
    return heldElsewhere(position, count);
  }

  // The window to read [position, position + count) into (count at most the
  // window size), emptied and set to start there: the one that holds
  // `position`, else the one the read goes on from, else the least recently
  // used. The caller reads up to its readSize bytes (at least count) into its
  // bytes and sets `filled`.
  ReadWindow& refill(std::uint64_t position, std::size_t count);

  // Empties every window: the file changed, or another was opened.
  void forget();

 private:
  static bool holds(const ReadWindow& window, std::uint64_t position, std::size_t count) {
    return position >= window.start && position - window.start <= window.filled &&
           count <= window.filled - (position - window.start);
  }
  const std::uint8_t* heldElsewhere(std::uint64_t position, std::size_t count);
  ReadWindow& windowFor(std::uint64_t position, bool& goesOn);

  std::vector<ReadWindow> windows_;
  std::size_t windowSize_;
  std::uint64_t uses_ = 0;      // ages the windows
  ReadWindow* last_ = nullptr;  // the window the last read was served from
};

}  // namespace tin
