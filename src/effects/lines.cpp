// gline: clipping to the plane, solid horizontal and vertical runs, and the
// two-pixel anti-aliased walk of every other slope.
#include <algorithm>
#include <cstdlib>

#include "effects/effect_support.h"
#include "effects/primitives.h"
#include "graphics/lookup_tables.h"

namespace qelm::effects {

namespace {

// Moves the point (x0, y0) of the line to (x1, y1) onto the plane, in x and
// then in y, with truncating division; false when nothing of it remains.
bool ClipEnd(int32_t& x0, int32_t& y0, int32_t x1, int32_t y1, int32_t width, int32_t height) {
  int64_t ax = x0, ay = y0;
  if (ax < 0) {
    if (x1 < 0) return false;
    ay -= static_cast<int64_t>(Wide{int64_t{y1} - ay} * ax / (int64_t{x1} - ax));
    ax = 0;
  } else if (ax >= width) {
    if (x1 >= width) return false;
    ay -= static_cast<int64_t>(Wide{ax - width + 1} * (int64_t{y1} - ay) / (int64_t{x1} - ax));
    ax = width - 1;
  }
  if (ay < 0) {
    if (y1 < 0) return false;
    ax -= static_cast<int64_t>(Wide{ay} * (int64_t{x1} - ax) / (int64_t{y1} - ay));
    if (ax < 0 || ax >= width) return false;
    ay = 0;
  } else if (ay >= height) {
    if (y1 >= height) return false;
    ax -= static_cast<int64_t>(Wide{int64_t{x1} - ax} * (ay - height + 1) / (int64_t{y1} - ay));
    if (ax < 0 || ax >= width) return false;
    ay = height - 1;
  }
  x0 = static_cast<int32_t>(ax);
  y0 = static_cast<int32_t>(ay);
  return true;
}

// The channels of a stored colour and of pixels, blended by MulTable.
struct Blender {
  int32_t bytes;
  int32_t color[3];
  int32_t n;

  Blender(int32_t b, uint32_t c) : bytes(b), color{}, n(b == 1 ? 1 : 3) {
    if (b == 1) color[0] = static_cast<int32_t>(c & 255);
    else if (b == 2) {
      color[0] = static_cast<int32_t>((c & 255) >> 3);
      color[1] = static_cast<int32_t>(((c >> 8) & 255) >> 3);
      color[2] = static_cast<int32_t>(((c >> 16) & 255) >> 3);
    } else {
      color[0] = static_cast<int32_t>(c & 255);
      color[1] = static_cast<int32_t>((c >> 8) & 255);
      color[2] = static_cast<int32_t>((c >> 16) & 255);
    }
  }
  // pixel := M[keep][pixel] + M[255 - keep][colour] per channel.
  void Blend(uint8_t* p, uint32_t keep) const {
    int32_t ch[3];
    if (bytes == 2) LoadChannels<2>(p, ch, 3);
    else LoadChannels<1>(p, ch, n);
    const uint8_t* mk = MulTable + keep * 256;
    const uint8_t* mc = MulTable + (255 - keep) * 256;
    for (int i = 0; i < n; ++i) ch[i] = mk[ch[i]] + mc[color[i]];
    if (bytes == 2) StoreChannels<2>(p, ch, 3);
    else StoreChannels<1>(p, ch, n);
  }
};

void FillRun(Plane* p, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t count, uint32_t pixel) {
  const int32_t b = p->BytesPerPixel();
  for (int32_t i = 0; i < count; ++i) StoreBytes(RawPixelAddress(p, x + i * dx, y + i * dy), pixel, b);
}

// Walks the major axis from (a, b) for `steps` + 1 pixels; the minor
// position w (16.16) picks the pixel pair across the walk.
void AntiAliasedWalk(Plane* p, const Blender& blend, bool x_major, int32_t major0, int32_t minor0,
                     int32_t delta_minor, int32_t steps) {
  const int32_t slope = Wrap(int64_t{delta_minor} * 65536 / steps);
  int32_t w = Mul32(minor0, 65536);
  if (delta_minor <= 0) w = Sub32(w, 1);
  const int32_t advance = delta_minor > 0 ? Sub32(slope, 1) : Add32(slope, 1);
  const int32_t minor_limit = x_major ? p->height : p->width;
  for (int32_t i = 0; i <= steps; ++i) {
    const uint32_t f = (static_cast<uint32_t>(w) >> 8) & 255;
    const int32_t m = w >> 16;
    const int32_t major = major0 + i;
    for (int k = 0; k < 2; ++k) {
      const int32_t minor = m + k;
      if (minor < 0 || minor >= minor_limit) continue;
      uint8_t* px = x_major ? RawPixelAddress(p, major, minor) : RawPixelAddress(p, minor, major);
      blend.Blend(px, k == 0 ? f : 255 - f);
    }
    w = Add32(w, advance);
  }
}

}  // namespace

int DrawLine(Plane* plane, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  if (!plane || plane->bpp < 8 || plane->width <= 0 || plane->height <= 0) return 0;
  const int32_t w = plane->width, h = plane->height;
  if (!ClipEnd(x0, y0, x1, y1, w, h) || !ClipEnd(x1, y1, x0, y0, w, h)) return 0;
  const int32_t bytes = plane->BytesPerPixel();
  if (y0 == y1) {
    FillRun(plane, std::min(x0, x1), y0, 1, 0, std::abs(x1 - x0) + 1, StoredPixel(color, bytes));
  } else if (x0 == x1) {
    FillRun(plane, x0, std::min(y0, y1), 0, 1, std::abs(y1 - y0) + 1, StoredPixel(color, bytes));
  } else if (std::abs(y1 - y0) < std::abs(x1 - x0)) {
    if (x1 < x0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    AntiAliasedWalk(plane, Blender(bytes, color), true, x0, y0, y1 - y0, x1 - x0);
  } else {
    if (y1 < y0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    AntiAliasedWalk(plane, Blender(bytes, color), false, y0, x0, x1 - x0, y1 - y0);
  }
  return 1;
}

}  // namespace qelm::effects
