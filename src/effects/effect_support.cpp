#include "effects/effect_support.h"

#include <algorithm>

#include "graphics/color.h"
#include "graphics/kernels/pixel_access.h"
#include "graphics/lookup_tables.h"

namespace qelm::effects {

namespace {

uint32_t rand_seed = 1;

// [lo, hi) of both ranges intersected, 64-bit so that no sum overflows.
struct Span1 {
  int64_t lo, hi;
};
Span1 Intersect(Span1 a, Span1 b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

template <int S, int D>
void ConvertRow(uint8_t* d, const uint8_t* s, int32_t w, const uint32_t* palette) {
  for (int32_t i = 0; i < w; ++i, d += D, s += S) kernels::WriteRgb<D>(d, kernels::ReadRgb<S>(s, palette));
}

using ConvertFn = void (*)(uint8_t*, const uint8_t*, int32_t, const uint32_t*);
template <int S>
ConvertFn ConvertFor(int32_t d) {
  switch (d) {
    case 1: return ConvertRow<S, 1>;
    case 2: return ConvertRow<S, 2>;
    case 3: return ConvertRow<S, 3>;
    default: return ConvertRow<S, 4>;
  }
}
ConvertFn ConvertFor(int32_t d, int32_t s) {
  switch (s) {
    case 1: return ConvertFor<1>(d);
    case 2: return ConvertFor<2>(d);
    case 3: return ConvertFor<3>(d);
    default: return ConvertFor<4>(d);
  }
}

void CopyRow(uint8_t* d, int32_t db, const uint8_t* s, int32_t sb, int32_t w, const uint32_t* palette) {
  if (db == sb) {
    std::memmove(d, s, static_cast<size_t>(w) * static_cast<size_t>(db));
  } else if (db == 4 && sb == 3) {
    for (int32_t i = 0; i < w; ++i, d += 4, s += 3) {
      std::memcpy(d, s, 3);
      d[3] = 255;
    }
  } else if (db == 3 && sb == 4) {
    for (int32_t i = 0; i < w; ++i, d += 3, s += 4) std::memcpy(d, s, 3);
  } else {
    ConvertFor(db, sb)(d, s, w, palette);
  }
}

}  // namespace

bool AreaArg(ScriptAddr rect, const Plane* plane, Area& out) {
  if (rect == 0) {
    out = plane ? Area{0, 0, plane->width, plane->height} : Area{};
    return true;
  }
  int32_t r[4];
  if (!Mem().ReadRaw(rect, r, sizeof r)) return false;
  out = Area{r[0], r[1], Wrap(int64_t{r[2]} - r[0]), Wrap(int64_t{r[3]} - r[1])};
  return true;
}

namespace {
Area IntersectArea(Area a, const PlaneRect& r) {
  Span1 x = Intersect({a.x, int64_t{a.x} + a.w}, {r.left, r.right});
  Span1 y = Intersect({a.y, int64_t{a.y} + a.h}, {r.top, r.bottom});
  if (x.hi <= x.lo || y.hi <= y.lo || a.w <= 0 || a.h <= 0) return Area{};
  return Area{static_cast<int32_t>(x.lo), static_cast<int32_t>(y.lo), static_cast<int32_t>(x.hi - x.lo),
              static_cast<int32_t>(y.hi - y.lo)};
}
}  // namespace

Area ClipToPlaneClip(const Plane* plane, Area a) { return IntersectArea(a, plane->clip); }
Area ClipToPlane(const Plane* plane, Area a) { return IntersectArea(a, {0, 0, plane->width, plane->height}); }

CopyArea ClipCopy(const Plane* dst, int32_t dx, int32_t dy, const Plane* src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return CopyArea{};
  Span1 x = Intersect({dx, int64_t{dx} + w}, {dst->clip.left, dst->clip.right});
  Span1 y = Intersect({dy, int64_t{dy} + h}, {dst->clip.top, dst->clip.bottom});
  if (x.hi <= x.lo || y.hi <= y.lo) return CopyArea{};
  const int64_t ox = int64_t{sx} - dx, oy = int64_t{sy} - dy;
  Span1 u = Intersect({x.lo + ox, x.hi + ox}, {0, src->width});
  Span1 v = Intersect({y.lo + oy, y.hi + oy}, {0, src->height});
  if (u.hi <= u.lo || v.hi <= v.lo) return CopyArea{};
  CopyArea c;
  c.dx = static_cast<int32_t>(u.lo - ox);
  c.dy = static_cast<int32_t>(v.lo - oy);
  c.sx = static_cast<int32_t>(u.lo);
  c.sy = static_cast<int32_t>(v.lo);
  c.w = static_cast<int32_t>(u.hi - u.lo);
  c.h = static_cast<int32_t>(v.hi - v.lo);
  return c;
}

int32_t StdRand() {
  rand_seed = rand_seed * 214013u + 2531011u;
  return static_cast<int32_t>((rand_seed >> 16) & 0x7FFF);
}
void StdSrand(uint32_t seed) { rand_seed = seed; }

int32_t TableSin(int32_t angle) { return SineTable[angle & 2047]; }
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
  if (!dst || !src || dst->bpp < 8 || src->bpp < 8) return 0;
  CopyArea c = ClipCopy(dst, dx, dy, src, sx, sy, w, h);
  if (c.Empty()) return 0;
  const int32_t db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  for (int32_t r = 0; r < c.h; ++r) {
    CopyRow(RawPixelAddress(dst, c.dx, c.dy + r), db, RawPixelAddress(src, c.sx, c.sy + r), sb, c.w,
            src->Palette());
  }
  return 1;
}

}  // namespace qelm::effects
