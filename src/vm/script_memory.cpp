#include "vm/script_memory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace qelm {

namespace {
// Pages are committed in steps of this size as the top of the heap rises.
constexpr uint64_t kCommitStep = 1u << 20;

uint32_t RoundUp(uint32_t bytes) {
  uint64_t n = (uint64_t{bytes} + ScriptMemory::kAlignment - 1) & ~uint64_t{ScriptMemory::kAlignment - 1};
  if (n == 0) n = ScriptMemory::kAlignment;
  return n > 0xFFFFFFF0u ? 0 : static_cast<uint32_t>(n);
}
}  // namespace

// The allocator keeps all of its bookkeeping on the host side, so a script
// that overwrites memory around its blocks cannot corrupt it. Free blocks are
// indexed by address (to merge neighbours) and by size (best fit); the range
// above `top` has never been handed out.
struct ScriptMemory::State {
  mutable std::mutex lock;
  std::unordered_map<ScriptAddr, uint32_t> live;      // address -> size
  std::map<ScriptAddr, uint32_t> free_by_addr;        // address -> size
  std::set<std::pair<uint32_t, ScriptAddr>> free_by_size;
  uint64_t top = kLowestAddress;
  uint64_t live_bytes = 0;

  void AddFree(ScriptAddr addr, uint32_t size) {
    free_by_addr.emplace(addr, size);
    free_by_size.emplace(size, addr);
  }
  void RemoveFree(std::map<ScriptAddr, uint32_t>::iterator it) {
    free_by_size.erase({it->second, it->first});
    free_by_addr.erase(it);
  }
};

ScriptMemory& ScriptMemory::Instance() {
  static ScriptMemory* memory = new ScriptMemory();  // lives until the process ends
  return *memory;
}

ScriptMemory::ScriptMemory() : state_(new State) {
  void* p = mmap(nullptr, kReservedBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    std::fputs("qelm: cannot reserve script memory\n", stderr);
    std::abort();
  }
  base_ = static_cast<uint8_t*>(p);
}

ScriptAddr ScriptMemory::Allocate(uint32_t bytes, bool zeroed) {
  const uint32_t size = RoundUp(bytes);
  if (size == 0) return 0;
  std::lock_guard<std::mutex> guard(state_->lock);
  State& s = *state_;
  ScriptAddr addr = 0;
  auto fit = s.free_by_size.lower_bound({size, 0});
  if (fit != s.free_by_size.end()) {
    const auto [free_size, free_addr] = *fit;
    s.RemoveFree(s.free_by_addr.find(free_addr));
    if (free_size > size) s.AddFree(free_addr + size, free_size - size);
    addr = free_addr;
    if (zeroed) std::memset(base_ + addr, 0, size);
  } else {
    if (s.top + size > kReservedBytes) return 0;
    const uint64_t end = s.top + size;
    uint64_t committed = committed_end_.load(std::memory_order_relaxed);
    if (end > committed) {
      uint64_t new_end = (end + kCommitStep - 1) & ~(kCommitStep - 1);
      if (new_end > kReservedBytes) new_end = kReservedBytes;
      if (mprotect(base_ + committed, new_end - committed, PROT_READ | PROT_WRITE) != 0) return 0;
      committed_end_.store(new_end, std::memory_order_release);
    }
    addr = static_cast<ScriptAddr>(s.top);
    s.top = end;
    // Memory above the old top was never used since it was committed (a
    // freed block at the top is given back to the top only after zeroing).
    (void)zeroed;
  }
  s.live.emplace(addr, size);
  s.live_bytes += size;
  return addr;
}

bool ScriptMemory::Free(ScriptAddr addr) {
  std::lock_guard<std::mutex> guard(state_->lock);
  State& s = *state_;
  auto it = s.live.find(addr);
  if (it == s.live.end()) return false;
  uint32_t size = it->second;
  s.live.erase(it);
  s.live_bytes -= size;
  uint64_t start = addr;
  uint64_t end = uint64_t{addr} + size;
  auto next = s.free_by_addr.lower_bound(addr);
  if (next != s.free_by_addr.end() && next->first == end) {
    end += next->second;
    s.RemoveFree(next);
  }
  auto prev = s.free_by_addr.lower_bound(addr);
  if (prev != s.free_by_addr.begin()) {
    --prev;
    if (uint64_t{prev->first} + prev->second == start) {
      start = prev->first;
      s.RemoveFree(prev);
    }
  }
  if (end == s.top) {
    // Give the block back to the untouched top; it must read as zeros again.
    std::memset(base_ + start, 0, end - start);
    s.top = start;
  } else if (end - start > 0xFFFFFFF0u) {
    // A merged run this large cannot be described by one 32-bit size; keep
    // it as two pieces.
    s.AddFree(static_cast<ScriptAddr>(start), 0x80000000u);
    s.AddFree(static_cast<ScriptAddr>(start + 0x80000000u), static_cast<uint32_t>(end - start - 0x80000000u));
  } else {
    s.AddFree(static_cast<ScriptAddr>(start), static_cast<uint32_t>(end - start));
  }
  return true;
}

uint32_t ScriptMemory::BlockSize(ScriptAddr addr) const {
  std::lock_guard<std::mutex> guard(state_->lock);
  auto it = state_->live.find(addr);
  return it == state_->live.end() ? 0 : it->second;
}

uint64_t ScriptMemory::LiveBytes() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->live_bytes;
}

const char* ScriptMemory::String(ScriptAddr addr, uint32_t max_length, uint32_t* length) const {
  const uint64_t end = committed_end_.load(std::memory_order_acquire);
  if (addr < kLowestAddress || addr >= end) return nullptr;
  uint64_t limit = end - addr;
  if (limit > max_length) limit = max_length;
  const char* p = reinterpret_cast<const char*>(base_ + addr);
  const void* nul = std::memchr(p, 0, limit);
  if (!nul) return nullptr;
  if (length) *length = static_cast<uint32_t>(static_cast<const char*>(nul) - p);
  return p;
}

bool ReadScriptString(ScriptAddr addr, uint32_t max_length, std::string_view& out) {
  uint32_t n = 0;
  const char* p = Mem().String(addr, max_length, &n);
  if (!p) return false;
  out = std::string_view(p, n);
  return true;
}

}  // namespace qelm
