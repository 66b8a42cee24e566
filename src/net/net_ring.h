// NetRing: the 8192-byte ring between a script and the network thread. One
// byte always stays free, so it holds at most 8191 bytes and equal indices
// mean empty. Callers hold the network's ring lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qelm {

class NetRing {
 public:
  static constexpr uint32_t kSize = 8192;

  uint32_t Used() const { return (write_ + kSize - read_) % kSize; }
  uint32_t Free() const { return kSize - 1 - Used(); }
  void Clear() { read_ = write_ = 0; }

  // Copies min(n, Free()) bytes in, in at most two pieces; returns the count.
  uint32_t Put(const uint8_t* data, uint32_t n);
  // Copies min(n, Used()) bytes out, in at most two pieces; returns the count.
  uint32_t Take(uint8_t* out, uint32_t n);

  // The used bytes from the read index up to the end of the buffer, and
  // Consume to drop bytes from the front after sending them.
  std::span<const uint8_t> ReadablePiece() const;
  void Consume(uint32_t n) { read_ = (read_ + n) % kSize; }
  // The free bytes from the write index up to the end of the buffer, and
  // Commit to keep bytes written there.
  std::span<uint8_t> WritablePiece();
  void Commit(uint32_t n) { write_ = (write_ + n) % kSize; }

  uint32_t ReadIndex() const { return read_; }
  uint32_t WriteIndex() const { return write_; }

 private:
  std::array<uint8_t, kSize> buffer_{};
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};

}  // namespace qelm
