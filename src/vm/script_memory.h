// Script memory: everything a script can address lives in one reserved 4 GiB
// range of virtual memory; a script address is the offset from its base.
// Pages are committed as the allocator hands them out; the first 64 KiB are
// never handed out, so address 0 stays null. Host code reaches script memory
// only through the checked accessors below, which turn (address, length) into
// a host pointer or fail.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qelm {

using ScriptAddr = uint32_t;

class ScriptMemory {
 public:
  static constexpr uint64_t kReservedBytes = 1ull << 32;
  static constexpr ScriptAddr kLowestAddress = 0x10000;
  static constexpr uint32_t kAlignment = 16;

  // The process's one script memory, reserved on first use.
  static ScriptMemory& Instance();

  // A block of at least `bytes` bytes (0 gives a minimal block), aligned to 16;
  // zero-filled when `zeroed`. Returns 0 when the range is exhausted.
  ScriptAddr Allocate(uint32_t bytes, bool zeroed);
  // Frees a block returned by Allocate; any other address is ignored (false).
  bool Free(ScriptAddr addr);
  // The usable size of a live block, or 0 when addr starts no live block.
  uint32_t BlockSize(ScriptAddr addr) const;

  // True when [addr, addr + length) lies in the committed range.
  bool Valid(ScriptAddr addr, uint64_t length) const {
    return addr >= kLowestAddress &&
           uint64_t{addr} + length <= committed_end_.load(std::memory_order_acquire);
  }
  // Host pointer for [addr, addr + length), or nullptr when the range is bad.
  uint8_t* Span(ScriptAddr addr, uint64_t length) const {
    return Valid(addr, length) ? base_ + addr : nullptr;
  }
  template <class T>
  T* As(ScriptAddr addr) const {
    return reinterpret_cast<T*>(Span(addr, sizeof(T)));
  }
  // A zero-terminated string starting at addr whose terminator lies within
  // `max_length` bytes (the terminator included); nullptr otherwise.
  const char* String(ScriptAddr addr, uint32_t max_length, uint32_t* length = nullptr) const;

  bool Read8(ScriptAddr addr, uint8_t& value) const { return ReadRaw(addr, &value, 1); }
  bool Read16(ScriptAddr addr, uint16_t& value) const { return ReadRaw(addr, &value, 2); }
  bool Read32(ScriptAddr addr, uint32_t& value) const { return ReadRaw(addr, &value, 4); }
  bool Write8(ScriptAddr addr, uint8_t value) const { return WriteRaw(addr, &value, 1); }
  bool Write16(ScriptAddr addr, uint16_t value) const { return WriteRaw(addr, &value, 2); }
  bool Write32(ScriptAddr addr, uint32_t value) const { return WriteRaw(addr, &value, 4); }
  bool ReadRaw(ScriptAddr addr, void* out, uint32_t n) const {
    const uint8_t* p = Span(addr, n);
    if (!p) return false;
    std::memcpy(out, p, n);
    return true;
  }
  bool WriteRaw(ScriptAddr addr, const void* in, uint32_t n) const {
    uint8_t* p = Span(addr, n);
    if (!p) return false;
    std::memcpy(p, in, n);
    return true;
  }

  uint8_t* Base() const { return base_; }
  // Script address of a host pointer into script memory.
  ScriptAddr AddressOf(const void* p) const {
    return static_cast<ScriptAddr>(static_cast<const uint8_t*>(p) - base_);
  }
  uint64_t CommittedEnd() const { return committed_end_.load(std::memory_order_acquire); }
  // Bytes in live blocks (for tests and diagnostics).
  uint64_t LiveBytes() const;

  ScriptMemory(const ScriptMemory&) = delete;
  ScriptMemory& operator=(const ScriptMemory&) = delete;

 private:
  ScriptMemory();
  ~ScriptMemory() = default;
  struct State;
  uint8_t* base_ = nullptr;
  std::atomic<uint64_t> committed_end_{kLowestAddress};
  State* state_;
};

inline ScriptMemory& Mem() { return ScriptMemory::Instance(); }

// Copies a script string (bounded by max_length bytes including the
// terminator) into a host string; false when it is not readable.
bool ReadScriptString(ScriptAddr addr, uint32_t max_length, std::string_view& out);

}  // namespace qelm
