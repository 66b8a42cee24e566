// Helpers of the effect tests: filling planes with patterns and comparing
// areas pixel by pixel.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/plane.h"
#include "support/graphics_fixture.h"

namespace qelm::test {

// Sets every pixel of p to f(x, y) (raw pixel bytes).
inline void FillWith(Plane* p, const std::function<uint32_t(int32_t, int32_t)>& f) {
  for (int32_t y = 0; y < p->height; ++y)
    for (int32_t x = 0; x < p->width; ++x) PutPixel(p, x, y, f(x, y));
}

// A pattern whose pixels differ, masked to the plane's depth.
inline uint32_t Pattern(const Plane* p, int32_t x, int32_t y) {
  uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + 13) * 2654435761u;
  if (p->bpp == 8) return v >> 24;
  if (p->bpp == 16) return (v >> 8) & 0x7FFF;
  return v & 0xFFFFFF;
}

// True when both planes have the same size, depth and raw pixels.
inline bool SamePixels(const Plane* a, const Plane* b) {
  if (a->width != b->width || a->height != b->height || a->bpp != b->bpp) return false;
  for (int32_t y = 0; y < a->height; ++y)
    for (int32_t x = 0; x < a->width; ++x)
      if (RawPixel(a, x, y) != RawPixel(b, x, y)) return false;
  return true;
}

}  // namespace qelm::test
