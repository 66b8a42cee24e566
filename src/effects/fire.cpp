// fire: each row receives the decayed copy of the row below it, every pixel
// jittered by one column at random, so that a fed bottom row rises as flames.
#include "effects/effect_support.h"
#include "effects/filters.h"
#include "graphics/lookup_tables.h"

namespace qelm::effects {

namespace {

void Decay(uint8_t* d, const uint8_t* s, int32_t bytes) {
  switch (bytes) {
    case 1: d[0] = static_cast<uint8_t>(s[0] >= 2 ? s[0] - 2 : 0); break;
    case 2: {
      int32_t c[3];
      LoadChannels<2>(s, c, 3);
      for (int32_t& v : c) v = v > 0 ? v - 1 : 0;
      StoreChannels<2>(d, c, 3);
      break;
    }
    default:
      for (int32_t i = 0; i < bytes; ++i) d[i] = ClampTable[s[i] - 1];
      break;
  }
}

}  // namespace

int FireStep(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!plane) return 0;
  const Area r = ClipToPlaneClip(plane, {x, y, w, h});
  if (r.Empty() || r.h < 2) return 0;
  if (plane->bpp < 8) return 1;
  const int32_t bytes = plane->BytesPerPixel();
  for (int32_t row = r.y + 1; row < r.y + r.h; ++row) {
    for (int32_t col = r.x; col < r.x + r.w; ++col) {
      int32_t o = StdRand() % 3 - 1;
      if (col + o < r.x || col + o >= r.x + r.w) o = 0;
      Decay(RawPixelAddress(plane, col + o, row - 1), RawPixelAddress(plane, col, row), bytes);
    }
  }
  return 1;
}

}  // namespace qelm::effects
