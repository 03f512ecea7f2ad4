// Collects small writes into large ones. A failed write is remembered with the
// file position of the first byte that did not land, so that the caller can tell
// which of its steps owned that byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/dos_result.h"
#include "platform/file.h"

namespace tin {

struct BufferedOutput {
  File* file = nullptr;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity = 0;
  std::size_t used = 0;
  std::uint64_t bufferStart = 0;  // file position of bytes[0]
  bool failed = false;
  std::uint64_t firstLostByte = 0;  // valid once failed
  DosResult failure = DosResult::Ok;
};

// Sets the output up for `file`, whose current position is `position`.
void attachOutput(BufferedOutput& output, File& file, std::size_t capacity, std::uint64_t position);
// Queues `count` bytes when the buffer cannot take them.
bool appendOutputSlowly(BufferedOutput& output, const void* data, std::size_t count);

// Queues `count` bytes. Returns false once any write of this output has failed;
// from then on nothing more is written. Inline: the writers call it for every
// line and line end.
inline bool appendOutput(BufferedOutput& output, const void* data, std::size_t count) {
  if (output.failed || output.capacity - output.used < count) {
    return appendOutputSlowly(output, data, count);
  }
  if (count > 0)
    std::memcpy(output.bytes.get() + output.used, data, count);  // data may be null then
  output.used += count;
  return true;
}
// Writes out what is queued. Returns false once any write has failed.
bool flushOutput(BufferedOutput& output);
// Whether a write has failed; then why, and the file position of the first
// byte that did not land.
inline bool outputFailed(const BufferedOutput& output) { return output.failed; }
inline DosResult outputFailure(const BufferedOutput& output) { return output.failure; }
inline std::uint64_t firstLostByte(const BufferedOutput& output) { return output.firstLostByte; }
// Takes over a failure of another output to the same file: nothing more is written.
inline void failOutput(BufferedOutput& output, DosResult failure) {
  if (output.failed) return;
  output.failed = true;
  output.firstLostByte = output.bufferStart + output.used;
  output.failure = failure;
}
// Room for `count` (at most the capacity) more bytes behind the queued ones,
// writing those out first when it is short; the caller fills some of it and
// queues them with addToOutput. Null once any write of this output has failed.
inline std::uint8_t* outputRoom(BufferedOutput& output, std::size_t count) {
  if (output.capacity - output.used < count && !flushOutput(output)) return nullptr;
  return output.failed ? nullptr : output.bytes.get() + output.used;
}
// Queues the first `count` bytes of the room outputRoom gave.
inline void addToOutput(BufferedOutput& output, std::size_t count) { output.used += count; }

}  // namespace tin
