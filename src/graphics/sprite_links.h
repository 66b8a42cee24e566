// Checked walks over the links of the sprite records (layer lists, parent
// links, family chains) and the process-wide state of the sprite system.
// Every walk is bounded by the pool size and accepts only exact pool
// addresses, so a corrupt link ends it with a failure.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "graphics/sprite_records.h"

namespace qelm {

struct LayerPoint {
  int32_t x = 0, y = 0;
};

struct SpriteSystem {
  LayerPoint layer_origin[kSpriteLayers];
  int32_t background = 0;
  LayerPoint background_origin;
  uint16_t default_flags = kSpriteAlwaysRedraw;
  uint32_t pieces_used = 0;
  PlaneRect redraw{};
  // The address of each layer's last record (its head when empty) as the
  // host last linked or walked it; 0 when not known. A note is trusted only
  // while the records still agree with it.
  ScriptAddr layer_tail[kSpriteLayers] = {};
};
SpriteSystem& SpriteState();

// Pool records that a walk has already met (a record met twice is corrupt).
using SpriteSeen = std::bitset<kSpritePoolSize>;

// A pool record at exactly `addr` (any type), else null.
Sprite* PoolSprite(ScriptAddr addr);
Sprite* LayerHead(uint32_t layer);

// The sprites of a layer in list order. False when a link leaves the pool,
// a record's previous link does not name its predecessor, or a record was
// already met (in this list or, with `seen`, an earlier one).
bool LayerSprites(uint32_t layer, std::vector<Sprite*>& out, SpriteSeen* seen = nullptr);
// The last record of a layer's list (its head when the list is empty), from
// the host's note when the records agree with it, else by a checked walk;
// null when that walk finds the list corrupt.
Sprite* LayerTail(uint32_t layer);
// True when s's neighbours in its list link back to it: its previous record
// (or layer head) names s as next, and its next record, if any, names s as
// previous.
bool LinkedInPlace(const Sprite* s);
// s and its ancestors, s first. False for a parent link outside the pool or
// a chain that returns to a sprite it passed.
bool AncestorChain(Sprite* s, std::vector<Sprite*>& out);
// The next record of the family chain: null at its end; *corrupt set for a
// link outside the pool.
Sprite* FamilyNext(const Sprite* s, bool* corrupt);

// Unlinks s from the layer list it is in; false when its links are corrupt.
bool UnlinkFromLayer(Sprite* s);
// Links s into a layer list directly after `at` (a sprite or a layer head).
void LinkAfter(Sprite* at, Sprite* s);

int32_t Shifted(int32_t v, uint8_t fraction_bits);

}  // namespace qelm
