/*
 * Carves one block of script memory into the six record arrays of the sprite system on the first
 * call of GetSpriteRecords, and hands out the same SpriteRecords from then on. A failed allocation
 * is remembered as well: the attempt is made once, and later calls keep returning null. The flag
 * beside it lets SpriteRecordsAllocated answer without setting off the allocation.
 */
#include "graphics/sprite_records.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qelm {

namespace {

uint32_t Bytes(uint32_t count, size_t size) { return count * static_cast<uint32_t>(size); }

bool Allocate(SpriteRecords& r) {
  const uint32_t sprites = kSpriteLayers + kSpritePoolSize + 1;
  const uint32_t hits = kHitGroups + kHitPoolSize;
  // 4129 sprites of 140 bytes, 1056 hit records of 44 and 8192 pieces of 20 come to 788364 bytes.
  const uint32_t total = Bytes(sprites, sizeof(Sprite)) + Bytes(hits, sizeof(HitRecord)) +
                         Bytes(kOverlapPieceCount, sizeof(OverlapPiece));
  ScriptAddr at = Mem().Allocate(total, true);
  if (!at) return false;
  r.layers.Bind(at, kSpriteLayers);
  at += Bytes(kSpriteLayers, sizeof(Sprite));
  r.pool.Bind(at, kSpritePoolSize);
  at += Bytes(kSpritePoolSize, sizeof(Sprite));
  r.dummy.Bind(at, 1);
  at += Bytes(1, sizeof(Sprite));
  r.groups.Bind(at, kHitGroups);
  at += Bytes(kHitGroups, sizeof(HitRecord));
  r.hits.Bind(at, kHitPoolSize);
  at += Bytes(kHitPoolSize, sizeof(HitRecord));
  r.pieces.Bind(at, kOverlapPieceCount);
  // Bind drops the count to 0 when it gets no host pointer for the range.
  return r.pieces.Count() == kOverlapPieceCount;
}

}  // namespace

void ZeroRecordPages(void* p, size_t bytes) {
  constexpr size_t kPage = 4096;
  auto* at = static_cast<uint8_t*>(p);
  while (bytes > 0) {
    // Up to the next page boundary, so that a clean page is never written.
    const size_t chunk = std::min(bytes, kPage - reinterpret_cast<uintptr_t>(at) % kPage);
    if (std::any_of(at, at + chunk, [](uint8_t b) { return b != 0; })) std::memset(at, 0, chunk);
    at += chunk;
    bytes -= chunk;
  }
}

std::atomic<bool> g_allocated{false};

SpriteRecords* GetSpriteRecords() {
  static SpriteRecords records;
  static const bool ok = [] {
    const bool allocated = Allocate(records);
    g_allocated = allocated;
    return allocated;
  }();
  return ok ? &records : nullptr;
}

bool SpriteRecordsAllocated() { return g_allocated; }

}  // namespace qelm
