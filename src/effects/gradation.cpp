// gradation: every pixel becomes the mean of its four neighbours.
#include "effects/effect_support.h"
#include "effects/filters.h"

namespace qelm::effects {

namespace {

template <int D, int S, int N>
void AverageArea(Plane* dst, Plane* src, const CopyArea& c) {
  for (int32_t r = 0; r < c.h; ++r) {
    uint8_t* d = RawPixelAddress(dst, c.dx, c.dy + r);
    for (int32_t k = 0; k < c.w; ++k, d += D) {
      const int32_t x = c.sx + k, y = c.sy + r;
      const uint8_t* self = RawPixelAddress(src, x, y);
      // A neighbour beyond the area's edge is the pixel itself.
      const uint8_t* around[4] = {
          r > 0 ? RawPixelAddress(src, x, y - 1) : self, r + 1 < c.h ? RawPixelAddress(src, x, y + 1) : self,
          k > 0 ? self - S : self, k + 1 < c.w ? self + S : self};
      int32_t sum[4] = {}, ch[4];
      for (const uint8_t* p : around) {
        LoadChannels<S>(p, ch, N);
        for (int i = 0; i < N; ++i) sum[i] += ch[i];
      }
      for (int i = 0; i < N; ++i) sum[i] >>= 2;
      StoreChannels<D>(d, sum, N);
    }
  }
}

}  // namespace

int AverageNeighbours(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  if (!dst || !src) return 0;
  const CopyArea c = ClipCopy(dst, x, y, src, sx, sy, w, h);
  if (c.Empty()) return 0;
  const int32_t db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  if (db == 4 && sb == 4) AverageArea<4, 4, 4>(dst, src, c);
  else if (db == 4 && sb == 3) AverageArea<4, 3, 3>(dst, src, c);
  else if (db == 3 && sb == 4) AverageArea<3, 4, 3>(dst, src, c);
  else if (db == 3 && sb == 3) AverageArea<3, 3, 3>(dst, src, c);
  else if (db == 2 && sb == 2) AverageArea<2, 2, 3>(dst, src, c);
  else if (db == 1 && sb == 1) AverageArea<1, 1, 1>(dst, src, c);
  return 1;  // any other pair, planes below 8 bits among them, draws nothing
}

}  // namespace qelm::effects
