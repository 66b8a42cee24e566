// Hit records: rectangles in 32 groups, fixed on the page or attached to a
// sprite (moving with its position and counting only while it is shown),
// tested against each other, a rectangle or a point. The records live in
// script memory; scripts receive their addresses and may change their
// fields, so every link is checked before it is followed and a corrupt one
// gives the failure value (0).
#pragma once

#include <cstdint>

#include "graphics/plane.h"
#include "graphics/sprite_records.h"
#include "vm/script_memory.h"

namespace qelm {

inline constexpr uint32_t kAllHitGroups = 0xFFFFFFFFu;

ScriptAddr AddHitRecord(uint32_t group, int32_t test_mask, ScriptAddr sprite,
                        const PlaneRect* rect, int32_t user);
int RemoveHitRecord(ScriptAddr record);
ScriptAddr CheckHitRecord(ScriptAddr record);
ScriptAddr FindHitByRect(const PlaneRect* rect, uint32_t group_mask);
ScriptAddr FindHitByPoint(int32_t x, int32_t y, uint32_t group_mask);
// Frees every record of the masked groups; 1.
int ClearHitGroups(uint32_t group_mask);

// Frees the hit records attached to a sprite (their sprite field cleared)
// and empties its list; false when the list is corrupt.
bool FreeSpriteHits(Sprite* s);
// Part of each run's set-up: every group head and record cleared.
void ResetHitRecords();

}  // namespace qelm
