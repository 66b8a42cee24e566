// mosaic (blocks painted in the mean of their corner pixels) and monotone
// (luminance mapped onto a ramp between two colours).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "effects/effect_support.h"
#include "effects/filters.h"
#include "graphics/color.h"

namespace qelm::effects {

namespace {

// Shared state: SetMonotoneRamp fills it and RemapRow reads it. It starts zeroed, so a remap
// before the first ramp is set writes black.
uint8_t monotone_ramps[3][256];  // red, green, blue

// Fills the first destination row of one block row, block by block.
template <int D, int S, int N>
void MosaicFirstRow(Plane* dst, Plane* src, const CopyArea& c, int32_t top, int32_t bw, int32_t bh) {
  const int32_t sy0 = c.sy + top;
  // With an area 20 high and blocks of 8, the block row at 16 would end at 23, so it samples row
  // 16 for both corner pairs.
  const int32_t sy1 = top + bh - 1 < c.h ? sy0 + bh - 1 : sy0;  // beyond the area: the top corners twice
  uint8_t* d = RawPixelAddress(dst, c.dx, c.dy + top);
  for (int32_t left = 0; left < c.w; left += bw) {
    const int32_t width = std::min(bw, c.w - left);
    const int32_t x0 = c.sx + left, x1 = x0 + width - 1;
    // A full block takes its four corners; the narrower last block its
    // top-left and bottom-left pixels.
    const uint8_t* corners[4] = {RawPixelAddress(src, x0, sy0), RawPixelAddress(src, x1, sy0),
                                 RawPixelAddress(src, x0, sy1), RawPixelAddress(src, x1, sy1)};
    const int count = width == bw ? 4 : 2;
    const uint8_t* const* used = corners;
    const uint8_t* narrow[2] = {corners[0], corners[2]};
    if (count == 2) used = narrow;
    int32_t sum[4] = {}, ch[4];
    for (int i = 0; i < count; ++i) {
      LoadChannels<S>(used[i], ch, N);
      for (int k = 0; k < N; ++k) sum[k] += ch[k];
    }
    // Integer division drops the remainder: channel values 10, 11, 11, 11 sum to 43 and give 10.
    for (int k = 0; k < N; ++k) sum[k] /= count;
    for (int32_t i = 0; i < width; ++i, d += D) StoreChannels<D>(d, sum, N);
  }
}

template <int D, int S, int N>
void MosaicArea(Plane* dst, Plane* src, const CopyArea& c, int32_t bw, int32_t bh) {
  // Covers only the area's width, so copying a finished row down leaves pixels to its left and
  // right untouched.
  const size_t row_bytes = static_cast<size_t>(c.w) * D;
  for (int32_t top = 0; top < c.h; top += bh) {
    MosaicFirstRow<D, S, N>(dst, src, c, top, bw, bh);
    const uint8_t* first = RawPixelAddress(dst, c.dx, c.dy + top);
    // The rows below repeat the finished first row instead of averaging again; the limit cuts the
    // last block row at the area's bottom.
    for (int32_t r = top + 1; r < std::min(top + bh, c.h); ++r) {
      std::memmove(RawPixelAddress(dst, c.dx, c.dy + r), first, row_bytes);
    }
  }
}

uint8_t RampChannel(uint32_t a, uint32_t b, int shift, int32_t i) {
  const int32_t ca = static_cast<int32_t>((a >> shift) & 255), cb = static_cast<int32_t>((b >> shift) & 255);
  // Index 0 gives exactly a's channel and 255 exactly b's. From 200 to 100, index 128 gives 200 -
  // 12800 / 255 = 200 - 50 = 150, truncating towards zero.
  return static_cast<uint8_t>(ca + i * (cb - ca) / 255);
}

template <int B>
void RemapRow(uint8_t* p, int32_t w) {
  for (int32_t i = 0; i < w; ++i, p += B) {
    if constexpr (B == 2) {
      const uint32_t word = LoadBytes(p, 2);
      const uint32_t b5 = word & 31, g5 = (word >> 5) & 31, r5 = (word >> 10) & 31;
      // The weights also stretch 5-bit channels to the 8-bit index range: three channels of 31
      // give 16711635 >> 16 = 254, so the index stays inside the ramp.
      const uint32_t l = (r5 * 161184 + g5 * 316446 + b5 * 61455) >> 16;
      const uint32_t rgb = uint32_t{monotone_ramps[0][l]} << 16 | uint32_t{monotone_ramps[1][l]} << 8 |
                           monotone_ramps[2][l];
      StoreBytes(p, RgbToRgb555(rgb), 2);
    } else {
      // The weights add up to 65536, so equal channels keep their value as the index. It must be
      // computed before the writes below replace its inputs; a 32-bit pixel's fourth byte is left
      // alone.
      const uint32_t l = (p[1] * 38470u + p[0] * 7471u + p[2] * 19595u) >> 16;
      p[0] = monotone_ramps[2][l];
      p[1] = monotone_ramps[1][l];
      p[2] = monotone_ramps[0][l];
    }
  }
}

}  // namespace

int MosaicCopy(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t w, int32_t h,
               int32_t bw, int32_t bh) {
  if (!dst || !src) return 0;
  // Block sizes count by magnitude, so -8 acts as 8. The detour through 64 bits is needed because
  // the magnitude of INT32_MIN does not fit in 32 bits.
  bw = static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{bw}), INT32_MAX));
  bh = static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{bh}), INT32_MAX));
  // Nothing to draw is 0 for every pair, the plain copy's GDI route included.
  const CopyArea c = ClipCopy(dst, x, y, src, sx, sy, w, h);
  if (c.Empty()) return 0;
  if (bw <= 1 && bh <= 1) return PlainCopy(dst, x, y, src, sx, sy, w, h);
  // One size may still be 0 here, as in 0 x 8, and a zero step would keep the block loops from
  // advancing.
  bw = std::max(bw, 1);
  bh = std::max(bh, 1);
  const int32_t db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  // Only the pair of 32-bit planes averages the fourth byte too; mixed 24- and 32-bit pairs handle
  // three channels, and a 32-bit source's fourth byte is ignored.
  if (db == 4 && sb == 4) MosaicArea<4, 4, 4>(dst, src, c, bw, bh);
  else if (db == 4 && sb == 3) MosaicArea<4, 3, 3>(dst, src, c, bw, bh);
  else if (db == 3 && sb == 4) MosaicArea<3, 4, 3>(dst, src, c, bw, bh);
  else if (db == 3 && sb == 3) MosaicArea<3, 3, 3>(dst, src, c, bw, bh);
  else if (db == 2 && sb == 2) MosaicArea<2, 2, 3>(dst, src, c, bw, bh);
  else if (db == 1 && sb == 1) MosaicArea<1, 1, 1>(dst, src, c, bw, bh);
  return 1;  // any other pair, planes below 8 bits among them, draws nothing
}

// Maps luminance 0 to colour a and 255 to colour b, with red in bits 16 to 23. The ramp stays in
// force for later remaps until it is set again.
int SetMonotoneRamp(uint32_t a, uint32_t b) {
  for (int32_t i = 0; i < 256; ++i) {
    monotone_ramps[0][i] = RampChannel(a, b, 16, i);
    monotone_ramps[1][i] = RampChannel(a, b, 8, i);
    monotone_ramps[2][i] = RampChannel(a, b, 0, i);
  }
  return 1;
}

// Points into the shared table, so a later SetMonotoneRamp changes what the caller sees; the
// channel must be 0 to 2.
const uint8_t* MonotoneRamp(int channel) { return monotone_ramps[channel]; }

// Recolours the plane in place with the current ramp, so SetMonotoneRamp has to come first.
// Returns 0 for a missing plane, for fewer than 16 bits per pixel, or when clipping leaves
// nothing.
int MonotoneRemap(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!plane || plane->bpp < 16) return 0;
  const Area r = ClipToPlaneClip(plane, {x, y, w, h});
  if (r.Empty()) return 0;
  for (int32_t row = r.y; row < r.y + r.h; ++row) {
    uint8_t* p = RawPixelAddress(plane, r.x, row);
    switch (plane->bpp) {
      case 32: RemapRow<4>(p, r.w); break;
      case 24: RemapRow<3>(p, r.w); break;
      default: RemapRow<2>(p, r.w); break;
    }
  }
  return 1;
}

}  // namespace qelm::effects
