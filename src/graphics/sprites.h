// Sprites: records in a fixed pool in script memory that scripts create with
// sp_set and drive by writing their fields; DrawSprites brings the active
// page up to date in one pass (restoring the background where sprites were,
// redrawing what changed and what the restore damaged). 32 layers drawn in
// list order, scaling, mirroring, rotation and parent links.
//
// Sprite arguments are script addresses; an address that is not exactly one
// of the pool's records gives the failure value. Pointer fields that the
// host follows (parent, family chain, layer lists) are checked on the way,
// so a corrupt record makes the operation fail instead of misbehaving.
//
// Each run's set-up calls InitSprites(kAllSpriteLayers): it empties the
// sprite pool, the layers, the hit groups and the dirty-rectangle list.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graphics/plane.h"
#include "graphics/sprite_records.h"
#include "vm/script_memory.h"

namespace qelm {

inline constexpr uint32_t kAllSpriteLayers = 0xFFFFFFFFu;

// Where a sprite lands: position in 16.16 page coordinates, accumulated
// scales (16.16) and angle.
struct SpritePlacement {
  int32_t x, y;
  int32_t scale_x, scale_y;
  uint16_t angle;
};

// The pool record at `addr` when it is in use (type not free), else null.
Sprite* SpriteAt(ScriptAddr addr);
ScriptAddr SpriteAddress(const Sprite* s);

ScriptAddr NewSprite(uint32_t layer, uint32_t type, int32_t x, int32_t y, uint32_t plane,
                     const PlaneRect* source, const BlendParam* blend);
int ResetSprite(ScriptAddr sprite);
int SetChildSprite(ScriptAddr parent, ScriptAddr child);
int DrawSprites(uint32_t layer_mask, PlaneRect* changed);
int RedrawSprites(uint32_t layer_mask);
int32_t SetSpriteBackground(int32_t plane);
int32_t GetSpriteBackground();
int SetBackgroundOrigin(int32_t x, int32_t y);
int SetLayerOrigin(uint32_t layer_mask, int32_t x, int32_t y);
int SortSprites(uint32_t layer_mask, uint32_t key_flags);
int GetSpriteRect(ScriptAddr sprite, PlaneRect& out);
int InitSprites(uint32_t layer_mask);
uint32_t CountSprites();
uint16_t SetDefaultSpriteFlags(uint16_t flags);  // returns the previous flags
ScriptAddr DummySpriteAddress();

// Geometry (false when the parent chain is corrupt).
bool ResolveSpritePosition(Sprite* s, SpritePlacement& out);
bool SpriteCentre(Sprite* s, int32_t& cx, int32_t& cy, SpritePlacement& placement);
bool ComputeSpriteBounds(Sprite* s);
// True when a and b share an area (touching edges do not).
inline bool RectsOverlap(const PlaneRect& a, const PlaneRect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace qelm
