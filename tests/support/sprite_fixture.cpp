/*
 * Brings the sprite state to a fixed point before and after a test and wraps the sprite calls that
 * tests repeat. SetUp runs the base fixture first and TearDown runs it last, so the sprite calls
 * happen inside the base fixture's span.
 */
#include "support/sprite_fixture.h"

#include <cstring>

#include "graphics/sprites.h"

namespace qelm::test {

void SpriteTest::SetUp() {
  GraphicsTest::SetUp();
  InitSprites(kAllSpriteLayers);
  SetSpriteBackground(-1);
  SetDefaultSpriteFlags(kSpriteAlwaysRedraw);
  InitSprites(kAllSpriteLayers);
  DrawSprites(0, nullptr);  // empties the changed area that sp_setbg set
}

void SpriteTest::TearDown() {
  InitSprites(kAllSpriteLayers);
  SetSpriteBackground(-1);
  SetDefaultSpriteFlags(kSpriteAlwaysRedraw);
  GraphicsTest::TearDown();
}

Plane* SpriteTest::SolidPlane(uint32_t n, int32_t w, int32_t h, int32_t bpp, uint32_t rgb) {
  Plane* p = MakePlane(n, w, h, bpp);
  Fill(p, rgb);
  return p;
}

// The pixel at x = 3, y = 2 becomes 0x800203. Each coordinate has eight bits, so an x above 255
// would run into the y bits.
Plane* SpriteTest::CodedPlane(uint32_t n, int32_t w, int32_t h) {
  Plane* p = MakePlane(n, w, h, 32);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) PutPixel(p, x, y, 0x800000u | uint32_t(y) << 8 | uint32_t(x));
  return p;
}

ScriptAddr SpriteTest::Show(uint32_t plane, int32_t x, int32_t y, uint32_t layer) {
  return Call("sp_set", {layer, kSpriteShown, uint32_t(x), uint32_t(y), plane, 0, 0});
}

uint32_t SpriteTest::Draw(PlaneRect* changed) {
  ScriptAddr out = changed ? Block(sizeof(PlaneRect)) : 0;
  uint32_t r = Call("sp_draw", {0xFFFFFFFFu, out});
  if (changed) Mem().ReadRaw(out, changed, sizeof *changed);
  return r;
}

// The reference points into script memory, so a write through it changes the record itself. `addr`
// must name a valid record, as the pointer is dereferenced without a test.
Sprite& SpriteRecord(ScriptAddr addr) { return *Mem().As<Sprite>(addr); }
HitRecord& HitRecordAt(ScriptAddr addr) { return *Mem().As<HitRecord>(addr); }

void Fill(Plane* p, uint32_t value) {
  for (int32_t y = 0; y < p->height; ++y)
    for (int32_t x = 0; x < p->width; ++x) PutPixel(p, x, y, value);
}

}  // namespace qelm::test
