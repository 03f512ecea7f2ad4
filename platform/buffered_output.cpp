/*
 * Small pieces gather in one buffer and reach the file in a single write once the next piece does
 * not fit or a flush is asked for. The slow append empties the buffer before it takes new bytes,
 * so the file keeps the order of the calls. The first failed write blocks the output until it is
 * attached again.
 */
#include "platform/buffered_output.h"

#include <cstring>

namespace tin {
namespace {

bool writeThrough(BufferedOutput& output, const void* data, std::size_t count) {
  std::size_t moved = 0;
  const DosResult result = writeFile(*output.file, data, count, moved);
  // Counts what landed even on failure: 300 of 512 bytes from position 1000 make 1300 the first
  // lost byte.
  output.bufferStart += moved;
  if (moved == count && result == DosResult::Ok) return true;
  output.failed = true;
  output.firstLostByte = output.bufferStart;
  // A short write that reports Ok is taken as a full disk.
  output.failure = result == DosResult::Ok ? DosResult::DiskFull : result;
  return false;
}

}  // namespace

void attachOutput(BufferedOutput& output, File& file, std::size_t capacity,
                  std::uint64_t position) {
  output.file = &file;
  if (output.capacity != capacity) {
    output.bytes = std::make_unique<std::uint8_t[]>(capacity);
    output.capacity = capacity;
  }
  output.used = 0;
  output.bufferStart = position;
  output.failed = false;
  output.firstLostByte = 0;
  output.failure = DosResult::Ok;
}

bool appendOutputSlowly(BufferedOutput& output, const void* data, std::size_t count) {
  if (output.failed) return false;
  if (!flushOutput(output)) return false;
  // A piece as large as the buffer gains nothing from a copy and goes straight out.
  if (count >= output.capacity) return writeThrough(output, data, count);
  std::memcpy(output.bytes.get(), data, count);
  output.used = count;
  return true;
}

bool flushOutput(BufferedOutput& output) {
  if (output.failed) return false;
  if (output.used == 0) return true;
  const std::size_t queued = output.used;
  output.used = 0;
  return writeThrough(output, output.bytes.get(), queued);
}

}  // namespace tin
