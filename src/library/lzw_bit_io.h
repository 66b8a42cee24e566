// The records of the LZW bit reader and writer, with the per-code paths
// inline so that the compressor and the expander do not pay a call per code.
#pragma once

#include <cstdint>

#include "library/lzw.h"

namespace qelm {

class ReplacingFile;

struct BitReader {
  FastFile* file = nullptr;
  uint32_t valid = 0;   // bytes of the buffer holding data
  uint32_t index = 0;   // next byte of the buffer to take
  uint64_t bits = 0;    // bits taken from the buffer and not yet handed out (low `count`)
  int count = 0;
  uint8_t buffer[kLzwIoBufferSize];

  // Refills the buffer; false when the file gives no more bytes.
  bool Refill();
  bool Read(uint32_t& value, int n) {
    while (count < n) {
      if (index == valid && !Refill()) return false;
      bits = bits << 8 | buffer[index++];
      count += 8;
    }
    count -= n;
    value = static_cast<uint32_t>(bits >> count) & static_cast<uint32_t>((uint64_t{1} << n) - 1);
    return true;
  }
};

struct BitWriter {
  ReplacingFile* file = nullptr;  // the target is replaced when the writer closes without a failure
  bool failed = false;
  uint32_t filled = 0;  // whole bytes in the buffer
  uint64_t bits = 0;    // bits not yet in the buffer (low `count`, fewer than 8 between calls)
  int count = 0;
  uint8_t buffer[kLzwIoBufferSize] = {};

  // Writes the whole buffer and empties it; false on a failed or short write.
  bool Flush();
  bool Write(uint32_t value, int n) {
    bits = bits << n | (value & static_cast<uint32_t>((uint64_t{1} << n) - 1));
    count += n;
    bool ok = true;
    while (count >= 8) {
      count -= 8;
      buffer[filled++] = static_cast<uint8_t>(bits >> count);
      if (filled == kLzwIoBufferSize) ok = Flush() && ok;
    }
    return ok;
  }
};

}  // namespace qelm
