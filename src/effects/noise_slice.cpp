// noise (a per-row pseudo-random brightening pattern) and slice (each row
// shifted sideways at random, the vacated pixels zero).
#include <algorithm>
#include <cstring>

#include "effects/effect_support.h"
#include "effects/filters.h"
#include "graphics/lookup_tables.h"

namespace qelm::effects {

namespace {

// One row of the pattern: m starts at rand() and grows by s = rand(), both
// modulo `period`; a pixel whose m exceeds e is brightened by m - e.
template <int B>
void NoiseRow(uint8_t* p, int32_t w, int32_t e) {
  constexpr int32_t period = B == 2 ? 32 : 256;
  int32_t m = StdRand() % period;
  const int32_t s = StdRand() % period;
  for (int32_t i = 0; i < w; ++i, p += B) {
    if (m > e) {
      const int32_t add = m - e;
      if constexpr (B == 2) {
        int32_t c[3];
        LoadChannels<2>(p, c, 3);
        for (int32_t& v : c) v = std::min(v + add, 31);
        StoreChannels<2>(p, c, 3);
      } else {
        for (int k = 0; k < 3; ++k) p[k] = ClampTable[p[k] + add];
      }
    }
    m = (m + s) % period;
  }
}

}  // namespace

int AddNoise(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h, int32_t amount) {
  if (!plane) return 0;
  const Area r = ClipToPlaneClip(plane, {x, y, w, h});
  if (r.Empty()) return 0;
  if (amount <= 0) return 1;
  const int32_t e = amount < 256 ? 255 - amount : 0;
  for (int32_t row = r.y; row < r.y + r.h; ++row) {
    uint8_t* p = RawPixelAddress(plane, r.x, row);
    switch (plane->bpp) {
      case 32: NoiseRow<4>(p, r.w, e); break;
      case 24: NoiseRow<3>(p, r.w, e); break;
      case 16: NoiseRow<2>(p, r.w, e >> 3); break;
      default: return 1;
    }
  }
  return 1;
}

int SliceRows(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h, int32_t strength) {
  if (!plane) return 0;
  const Area r = ClipToPlaneClip(plane, {x, y, w, h});
  if (r.Empty()) return 0;
  if (strength <= 0 || plane->bpp < 8) return 1;
  const int64_t k = (int64_t{r.w} * std::min(strength, 256)) >> 8;
  if (k == 0) return 1;  // no room for a shift
  const size_t bytes = static_cast<size_t>(plane->BytesPerPixel());
  const size_t row_bytes = static_cast<size_t>(r.w) * bytes;
  for (int32_t row = r.y; row < r.y + r.h; ++row) {
    const int64_t shift = StdRand() % (2 * k) - k;
    uint8_t* p = RawPixelAddress(plane, r.x, row);
    const size_t moved = static_cast<size_t>(std::min<int64_t>(shift < 0 ? -shift : shift, r.w)) * bytes;
    if (shift > 0) {
      std::memmove(p + moved, p, row_bytes - moved);
      std::memset(p, 0, moved);
    } else if (shift < 0) {
      std::memmove(p, p + moved, row_bytes - moved);
      std::memset(p + row_bytes - moved, 0, moved);
    }
  }
  return 1;
}

}  // namespace qelm::effects
