/*
 * Prepares what the effects work on: areas, colours, angles and random numbers. AreaArg turns a
 * script rectangle into an area without clipping it; the effects then cut it with ClipToPlaneClip,
 * ClipToPlane or ClipCopy, where an empty result means there is nothing to draw. Colours take two
 * steps, PrimitiveColor for the plane's depth and StoredPixel for the bytes. The generator's seed
 * is the only state changed here, so each draw depends on those before it.
 */
#include "effects/effect_support.h"

#include <algorithm>

#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/lookup_tables.h"

namespace qelm::effects {

namespace {

uint32_t rand_seed = 1;

// [lo, hi) of both ranges intersected, 64-bit so that no sum overflows.
struct Span1 {
  int64_t lo, hi;
};
Span1 Intersect(Span1 a, Span1 b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

Area IntersectArea(Area a, const PlaneRect& r) {
  // Edges are half-open: x -5 with width 20 against a clip of 0 to 640 leaves 0 to 15.
  Span1 x = Intersect({a.x, int64_t{a.x} + a.w}, {r.left, r.right});
  Span1 y = Intersect({a.y, int64_t{a.y} + a.h}, {r.top, r.bottom});
  if (x.hi <= x.lo || y.hi <= y.lo || a.w <= 0 || a.h <= 0) return Area{};
  return Area{static_cast<int32_t>(x.lo), static_cast<int32_t>(y.lo), static_cast<int32_t>(x.hi - x.lo),
              static_cast<int32_t>(y.hi - y.lo)};
}

}  // namespace

bool AreaArg(ScriptAddr rect, const Plane* plane, Area& out) {
  if (rect == 0) {
    out = plane ? Area{0, 0, plane->width, plane->height} : Area{};
    return true;
  }
  int32_t r[4];
  if (!Mem().ReadRaw(rect, r, sizeof r)) return false;
  // {10, 20, 110, 70} gives position (10, 20) and size 100 x 50. Swapped edges normally give a
  // negative size, which clipping treats as empty.
  out = Area{r[0], r[1], Wrap(int64_t{r[2]} - r[0]), Wrap(int64_t{r[3]} - r[1])};
  return true;
}

Area ClipToPlaneClip(const Plane* plane, Area a) { return IntersectArea(a, plane->clip); }
Area ClipToPlane(const Plane* plane, Area a) { return IntersectArea(a, {0, 0, plane->width, plane->height}); }

CopyArea ClipCopy(const Plane* dst, int32_t dx, int32_t dy, const Plane* src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h) {
  CopyBlock b;
  if (w <= 0 || h <= 0 || !ClipCopyBlock(dst, dx, dy, sx, sy, w, h, src->width, src->height, b)) return CopyArea{};
  return CopyArea{b.dx, b.dy, b.sx, b.sy, b.width, b.height};
}

int32_t StdRand() {
  // From seed 1 the next seed is 2745024, and its upper bits give 41.
  rand_seed = rand_seed * 214013u + 2531011u;
  return static_cast<int32_t>((rand_seed >> 16) & 0x7FFF);
}
void StdSrand(uint32_t seed) { rand_seed = seed; }

int32_t TableSin(int32_t angle) { return SineTable[angle & 2047]; }
// A full turn is 2048 steps and the mask also wraps negative angles. Cosine reads a quarter turn,
// 512 entries, ahead, so the table must reach index 2559.
int32_t TableCos(int32_t angle) { return SineTable[(angle & 2047) + 512]; }

uint32_t PrimitiveColor(uint32_t color, int32_t bpp) {
  return bpp <= 8 ? (ColorToIndex(color) & 255) : ColorToRgb(color);
}

uint32_t StoredPixel(uint32_t color, int32_t bytes) {
  switch (bytes) {
    case 1: return color & 255;
    case 2: return RgbToRgb555(color);
    default: return color & 0xFFFFFF;
  }
}

int NeighbourChannels(int32_t dst_bytes, int32_t src_bytes) {
  if (dst_bytes == 4 && src_bytes == 4) return 4;
  if (dst_bytes >= 3 && src_bytes >= 3) return 3;
  if (dst_bytes == src_bytes && (dst_bytes == 1 || dst_bytes == 2)) return dst_bytes == 1 ? 1 : 3;
  return 0;
}

int PlainCopy(Plane* dst, int32_t dx, int32_t dy, Plane* src, int32_t sx, int32_t sy, int32_t w,
              int32_t h) {
  return PlainCopyBlit(dst, dx, dy, w, h, src, sx, sy, kRasterSourceCopy);
}

}  // namespace qelm::effects
