// Shared set-up of the sprite, hit-record and dirty-rectangle tests: a run's
// graphics with emptied sprite pools, plain 32-bit pictures and direct views
// of the script-visible records.
#pragma once

#include <cstdint>

#include "graphics/sprite_records.h"
#include "support/graphics_fixture.h"

namespace qelm::test {

class SpriteTest : public GraphicsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A plane of w x h pixels filled with one 0x00RRGGBB colour.
  Plane* SolidPlane(uint32_t n, int32_t w, int32_t h, int32_t bpp, uint32_t rgb);
  // A plane whose pixels encode their coordinates (0x80YYXX, 32 bits).
  Plane* CodedPlane(uint32_t n, int32_t w, int32_t h);
  // sp_set of a shown sprite of the whole plane at (x, y) in layer 0.
  ScriptAddr Show(uint32_t plane, int32_t x, int32_t y, uint32_t layer = 0);
  // sp_draw of every layer; the changed rectangle when `changed` is given.
  uint32_t Draw(PlaneRect* changed = nullptr);
};

// The host view of a sprite or hit record at a script address.
Sprite& SpriteRecord(ScriptAddr addr);
HitRecord& HitRecordAt(ScriptAddr addr);
void Fill(Plane* p, uint32_t value);

}  // namespace qelm::test
