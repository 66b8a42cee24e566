// tiled (a turned, zoomed and endlessly repeated source) and scroll (a
// cyclic shift of a rectangle's content).
#include <algorithm>
#include <new>
#include <vector>

#include "effects/effect_support.h"
#include "effects/filters.h"

namespace qelm::effects {

namespace {

// a mod m in 0..m - 1.
int32_t Wrapped(int64_t a, int32_t m) {
  const int64_t r = a % m;
  return static_cast<int32_t>(r < 0 ? r + m : r);
}

}  // namespace

int TiledFill(Plane* dst, int32_t x, int32_t y, int32_t w, int32_t h, Plane* src, int32_t sx, int32_t sy,
              int32_t sw, int32_t sh, int32_t angle, int32_t zoom) {
  if (!dst || !src || dst->bpp != src->bpp || dst->bpp < 8) return 0;
  const Area d = ClipToPlaneClip(dst, {x, y, w, h});
  const Area s = ClipToPlane(src, {sx, sy, sw, sh});
  if (d.Empty() || s.Empty()) return 0;
  const int64_t z = zoom == 0 ? 1 : zoom;
  const int32_t du = Wrap((int64_t{TableCos(angle)} << 16) / z);
  const int32_t dv = Wrap((int64_t{TableSin(angle)} << 16) / z);
  const int32_t cx = d.w >> 1, cy = d.h >> 1;
  const int32_t bytes = dst->BytesPerPixel();
  // Texture position of the row's first pixel, advanced by additions only.
  int32_t row_u = Add32(Mul32(-cx, du), Mul32(-cy, dv));
  int32_t row_v = Add32(Mul32(cx, dv), Mul32(-cy, du));
  for (int32_t r = 0; r < d.h; ++r) {
    int32_t u = row_u, v = row_v;
    uint8_t* out = RawPixelAddress(dst, d.x, d.y + r);
    for (int32_t k = 0; k < d.w; ++k, out += bytes) {
      const int32_t col = s.x + Wrapped(int64_t{s.w} + (u >> 16), s.w);
      const int32_t row = s.y + Wrapped(int64_t{s.h} + (v >> 16), s.h);
      std::memcpy(out, RawPixelAddress(src, col, row), static_cast<size_t>(bytes));
      u = Add32(u, du);
      v = Sub32(v, dv);
    }
    row_u = Add32(row_u, dv);
    row_v = Add32(row_v, du);
  }
  return 1;
}

int ScrollRect(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx, int32_t dy) {
  if (!plane || plane->bpp < 8) return 0;
  const Area r = ClipToPlaneClip(plane, {x, y, w, h});
  if (r.Empty()) return 0;
  const int32_t sx = Wrapped(dx, r.w), sy = Wrapped(dy, r.h);
  if (sx == 0 && sy == 0) return 1;
  const size_t bytes = static_cast<size_t>(plane->BytesPerPixel());
  const size_t row_bytes = static_cast<size_t>(r.w) * bytes;
  std::vector<uint8_t> copy;
  try {
    copy.resize(row_bytes * static_cast<size_t>(r.h));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int32_t i = 0; i < r.h; ++i) std::memcpy(&copy[row_bytes * static_cast<size_t>(i)], RawPixelAddress(plane, r.x, r.y + i), row_bytes);
  // Row i receives the former row (i + sy) mod h, shifted left by sx with
  // wrap-around: two blocks per row.
  const size_t head = static_cast<size_t>(sx) * bytes;
  for (int32_t i = 0; i < r.h; ++i) {
    const uint8_t* from = &copy[row_bytes * static_cast<size_t>((i + sy) % r.h)];
    uint8_t* to = RawPixelAddress(plane, r.x, r.y + i);
    std::memcpy(to, from + head, row_bytes - head);
    std::memcpy(to + (row_bytes - head), from, head);
  }
  return 1;
}

}  // namespace qelm::effects
