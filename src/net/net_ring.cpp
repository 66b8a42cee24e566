/*
 * Copies bytes through the ring in contiguous pieces: Put and Take fetch the piece at their index,
 * copy, then advance the index with Commit or Consume, which lets a second round go on from offset
 * 0.
 */
#include "net/net_ring.h"

#include <algorithm>
#include <cstring>

namespace qelm {

std::span<const uint8_t> NetRing::ReadablePiece() const {
  // With read_ 8000 and 300 bytes used this gives 192; the other 108 follow from offset 0 after
  // Consume.
  const uint32_t n = std::min(Used(), kSize - read_);
  return {buffer_.data() + read_, n};
}

std::span<uint8_t> NetRing::WritablePiece() {
  const uint32_t n = std::min(Free(), kSize - write_);
  return {buffer_.data() + write_, n};
}

uint32_t NetRing::Put(const uint8_t* data, uint32_t n) {
  uint32_t done = 0;
  for (int piece = 0; piece < 2 && done < n; ++piece) {
    std::span<uint8_t> room = WritablePiece();
    const uint32_t k = std::min<uint32_t>(n - done, static_cast<uint32_t>(room.size()));
    if (k == 0) break;
    std::memcpy(room.data(), data + done, k);
    Commit(k);
    done += k;
  }
  return done;
}

uint32_t NetRing::Take(uint8_t* out, uint32_t n) {
  uint32_t done = 0;
  for (int piece = 0; piece < 2 && done < n; ++piece) {
    std::span<const uint8_t> bytes = ReadablePiece();
    const uint32_t k = std::min<uint32_t>(n - done, static_cast<uint32_t>(bytes.size()));
    if (k == 0) break;
    std::memcpy(out + done, bytes.data(), k);
    Consume(k);
    done += k;
  }
  return done;
}

}  // namespace qelm
