// The records of the sprite system that scripts read and write in script
// memory: sprites with their layer heads, hit records with their group heads,
// and the overlap pieces of one sprite draw. Every pointer field holds a
// script address that a script may have overwritten, so the host turns one
// into a record only through RecordArray::At, which accepts nothing but the
// exact address of one of the records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/blend.h"
#include "graphics/plane.h"
#include "vm/script_memory.h"

namespace qelm {

inline constexpr uint32_t kSpriteLayers = 32;
inline constexpr uint32_t kSpritePoolSize = 4096;
inline constexpr uint32_t kHitGroups = 32;
inline constexpr uint32_t kHitPoolSize = 1024;
inline constexpr uint32_t kOverlapPieceCount = 8192;

// Sprite types.
inline constexpr uint8_t kSpriteFree = 0;
inline constexpr uint8_t kSpriteHidden = 1;
inline constexpr uint8_t kSpriteShown = 2;

// Sprite flags.
inline constexpr uint16_t kSpriteChanged = 0x0001;
inline constexpr uint16_t kSpriteAlwaysRedraw = 0x0002;
inline constexpr uint16_t kSpriteDeleted = 0x2000;
inline constexpr uint16_t kSpriteOverlapped = 0x4000;
inline constexpr uint16_t kSpriteOnScreen = 0x8000;
inline constexpr uint16_t kSpriteNeedsDraw = kSpriteChanged | kSpriteAlwaysRedraw;

struct Sprite {
  uint8_t type;
  uint8_t layer;
  uint16_t flags;
  uint8_t mirror_x;
  uint8_t mirror_y;
  uint8_t fraction_bits;
  uint8_t reserved;
  int32_t priority;
  int32_t plane;
  int32_t x, y;
  int32_t anchor_x, anchor_y;
  int32_t scale_x, scale_y;          // 16.16
  int32_t acc_scale_x, acc_scale_y;  // computed: product up the parent chain
  uint16_t angle;
  uint16_t acc_angle;                // computed: sum up the parent chain
  PlaneRect source;
  BlendParam blend;
  PlaneRect box;   // computed: the page area covered
  PlaneRect dest;  // computed: the destination before rotation
  ScriptAddr parent;
  ScriptAddr family_next;
  ScriptAddr prev;
  ScriptAddr next;
  ScriptAddr hits;
  ScriptAddr pieces;
  uint32_t reserved_tail;
};
static_assert(sizeof(Sprite) == 140);
static_assert(offsetof(Sprite, priority) == 8 && offsetof(Sprite, plane) == 12);
static_assert(offsetof(Sprite, acc_scale_x) == 40 && offsetof(Sprite, angle) == 48);
static_assert(offsetof(Sprite, source) == 52 && offsetof(Sprite, blend) == 68);
static_assert(offsetof(Sprite, box) == 80 && offsetof(Sprite, dest) == 96);
static_assert(offsetof(Sprite, parent) == 112 && offsetof(Sprite, pieces) == 132);

struct HitRecord {
  int32_t group;
  int32_t test_mask;
  PlaneRect rect;
  ScriptAddr sprite;
  int32_t user;
  ScriptAddr prev;  // 0 marks a free record
  ScriptAddr next;
  ScriptAddr sprite_next;
};
static_assert(sizeof(HitRecord) == 44);
static_assert(offsetof(HitRecord, sprite) == 24 && offsetof(HitRecord, prev) == 32);
static_assert(offsetof(HitRecord, sprite_next) == 40);

struct OverlapPiece {
  PlaneRect rect;
  ScriptAddr next;
};
static_assert(sizeof(OverlapPiece) == 20);

// `count` records of type T at a fixed stride from `base` in script memory.
template <class T>
class RecordArray {
 public:
  void Bind(ScriptAddr base, uint32_t count) {
    base_ = base;
    count_ = count;
    host_ = reinterpret_cast<T*>(Mem().Span(base, uint64_t{count} * sizeof(T)));
    if (!host_) count_ = 0;
  }
  // The record at exactly `addr`, or null for any other address.
  T* At(ScriptAddr addr) const {
    if (addr < base_ || !host_) return nullptr;
    uint32_t offset = addr - base_;
    if (offset % sizeof(T) != 0 || offset / sizeof(T) >= count_) return nullptr;
    return host_ + offset / sizeof(T);
  }
  T* Get(uint32_t index) const { return index < count_ ? host_ + index : nullptr; }
  bool Contains(const T* r) const { return r && host_ && r >= host_ && r < host_ + count_; }
  uint32_t IndexOf(const T* r) const { return static_cast<uint32_t>(r - host_); }
  ScriptAddr AddressOf(const T* r) const {
    return r ? base_ + IndexOf(r) * static_cast<uint32_t>(sizeof(T)) : 0;
  }
  uint32_t Count() const { return count_; }
  T* begin() const { return host_; }
  T* end() const { return host_ + count_; }

 private:
  ScriptAddr base_ = 0;
  T* host_ = nullptr;
  uint32_t count_ = 0;
};

// The records of the sprite system, allocated in script memory on first use
// and kept for the process. False when script memory cannot hold them.
struct SpriteRecords {
  RecordArray<Sprite> layers;  // the 32 list heads
  RecordArray<Sprite> pool;
  RecordArray<Sprite> dummy;   // DummySprite: one record, never drawn
  RecordArray<HitRecord> groups;  // the 32 list heads
  RecordArray<HitRecord> hits;
  RecordArray<OverlapPiece> pieces;
};
SpriteRecords* GetSpriteRecords();
// Whether GetSpriteRecords has allocated the records yet. They are
// zero-filled when it does.
bool SpriteRecordsAllocated();

// Zeroes `bytes` at `p` page by page, writing only pages that hold a
// nonzero byte: records still as allocated (all zero) are read, never
// written, so their pages stay unused until a title uses them.
void ZeroRecordPages(void* p, size_t bytes);

}  // namespace qelm
