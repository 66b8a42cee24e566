#include "graphics/sprite_records.h"

namespace qelm {

namespace {

uint32_t Bytes(uint32_t count, size_t size) { return count * static_cast<uint32_t>(size); }

bool Allocate(SpriteRecords& r) {
  const uint32_t sprites = kSpriteLayers + kSpritePoolSize + 1;
  const uint32_t hits = kHitGroups + kHitPoolSize;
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
  return r.pieces.Count() == kOverlapPieceCount;
}

}  // namespace

SpriteRecords* GetSpriteRecords() {
  static SpriteRecords records;
  static const bool ok = Allocate(records);
  return ok ? &records : nullptr;
}

}  // namespace qelm
