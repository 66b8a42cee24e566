// smooth (bilinear stretch with an optional colour key) and blur (a sliding
// box along rows or columns).
#include <algorithm>
#include <vector>

#include "effects/effect_support.h"
#include "effects/filters.h"
#include "graphics/color.h"

namespace qelm::effects {

namespace {

// One axis of the stretch after clipping: destination start and count,
// source start in 32.32 and the step.
struct StretchAxis {
  int64_t dst, count, start, step;
};

// Clips one axis: the source run [s, s + n - 1] (sampled positions) within
// 0..plane_size - 1, then the destination within [clip_lo, clip_hi), then
// drops destination pixels whose 2-pixel block would leave the plane.
bool ClipStretchAxis(int64_t d, int64_t count, int64_t s, int64_t n, int64_t plane_size, int64_t clip_lo,
                     int64_t clip_hi, StretchAxis& out) {
  const int64_t step = static_cast<int64_t>((static_cast<uint64_t>(n - 1) << 32) / static_cast<uint64_t>(count));
  Wide start = Wide{s} << 32;
  if (s < 0) {
    const int64_t cut = static_cast<int64_t>(Wide{-s} * count / (n - 1));
    d += cut;
    count -= cut;
    start = 0;
  }
  const int64_t last = s + n - 1;
  if (last > plane_size - 1) count -= static_cast<int64_t>(Wide{last - (plane_size - 1)} * count / (n - 1));
  if (d < clip_lo) {
    const int64_t cut = clip_lo - d;
    d += cut;
    count -= cut;
    start += Wide{cut} * step;
  }
  count = std::min(count, clip_hi - d);
  const Wide limit = (Wide{plane_size - 1} << 32) - 1;  // the block's second pixel stays inside
  if (count <= 0 || plane_size < 2 || start > limit) return false;
  count = std::min<int64_t>(count, static_cast<int64_t>((limit - start) / step) + 1);
  out = {d, count, static_cast<int64_t>(start), step};
  return true;
}

template <int B>
bool EqualsKey(const uint8_t* s, uint32_t key) {
  if constexpr (B == 1) return s[0] == (key & 255);
  else if constexpr (B == 2) return LoadBytes(s, 2) == RgbToRgb555(key);
  else return (LoadBytes(s, 3) & 0xFFFFFF) == (key & 0xFFFFFF);
}

// Destination of D bytes from a source of S bytes, N channels.
template <int D, int S, int N>
void StretchPixels(Plane* dst, Plane* src, const StretchAxis& ax, const StretchAxis& ay, uint32_t key) {
  const bool keyed = (key >> 24) == 0;
  int64_t v = ay.start;
  for (int64_t r = 0; r < ay.count; ++r, v += ay.step) {
    const int32_t row = static_cast<int32_t>(v >> 32);
    const int32_t fy = static_cast<int32_t>((v >> 24) & 255);
    uint8_t* d = RawPixelAddress(dst, static_cast<int32_t>(ax.dst), static_cast<int32_t>(ay.dst + r));
    const uint8_t* row0 = RawPixelAddress(src, 0, row);
    const uint8_t* row1 = RawPixelAddress(src, 0, row + 1);
    int64_t u = ax.start;
    for (int64_t k = 0; k < ax.count; ++k, u += ax.step, d += D) {
      const size_t col = static_cast<size_t>(u >> 32);
      const int32_t fx = static_cast<int32_t>((u >> 24) & 255);
      const uint8_t* s0 = row0 + col * S;
      const uint8_t* s1 = row1 + col * S;
      const uint8_t* block[4] = {s0, s0 + S, s1, s1 + S};  // P00, P01, P10, P11
      int32_t c[4][4], out[4];
      for (int i = 0; i < 4; ++i) {
        if (keyed && EqualsKey<S>(block[i], key)) LoadChannels<D>(d, c[i], N);
        else LoadChannels<S>(block[i], c[i], N);
      }
      for (int ch = 0; ch < N; ++ch) {
        const int32_t p00 = c[0][ch], p01 = c[1][ch], p10 = c[2][ch], p11 = c[3][ch];
        out[ch] = p00 + ((fy * 256 * (p10 - p00) + fx * 256 * (p01 - p00) + fx * fy * (p11 + p00 - p10 - p01)) >> 16);
      }
      StoreChannels<D>(d, out, N);
    }
  }
}

using StretchFn = void (*)(Plane*, Plane*, const StretchAxis&, const StretchAxis&, uint32_t);
StretchFn StretchFor(int32_t db, int32_t sb) {
  if (db == 4 && sb == 4) return StretchPixels<4, 4, 4>;
  if (db == 4 && sb == 3) return StretchPixels<4, 3, 3>;
  if (db == 3 && sb == 3) return StretchPixels<3, 3, 3>;
  if (db == 3 && sb == 4) return StretchPixels<3, 4, 3>;
  if (db == 2 && sb == 2) return StretchPixels<2, 2, 3>;
  if (db == 1 && sb == 1) return StretchPixels<1, 1, 1>;
  return nullptr;
}

// The mean of 2r + 1 pixels along one line of n pixels, the ends repeated;
// `line` holds the line's channels, pixel by pixel.
template <int N>
void BoxLine(const int32_t* line, int32_t n, int32_t r, int32_t* out) {
  const int32_t scale = 65536 / (2 * r + 1);
  int32_t sum[N];
  auto at = [&](int64_t i) { return line + std::clamp<int64_t>(i, 0, n - 1) * N; };
  for (int ch = 0; ch < N; ++ch) sum[ch] = line[ch] * (r + 1);
  for (int32_t k = 1; k <= r; ++k)
    for (int ch = 0; ch < N; ++ch) sum[ch] += at(k)[ch];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t* enter = at(int64_t{i} + r + 1);
    const int32_t* leave = at(int64_t{i} - r);
    for (int ch = 0; ch < N; ++ch) {
      out[i * N + ch] = (sum[ch] * scale + 32768) >> 16;
      sum[ch] += enter[ch] - leave[ch];
    }
  }
}

// Blurs every line of the clipped area; a line is a row (horizontal) or a
// column. Each line is read whole before it is written.
template <int N>
void BlurLines(Plane* dst, Plane* src, const CopyArea& c, int32_t r, bool rows) {
  const int32_t lines = rows ? c.h : c.w, length = rows ? c.w : c.h;
  std::vector<int32_t> in(static_cast<size_t>(length) * N), out(in.size());
  for (int32_t l = 0; l < lines; ++l) {
    for (int32_t i = 0; i < length; ++i) {
      const uint8_t* s = rows ? RawPixelAddress(src, c.sx + i, c.sy + l) : RawPixelAddress(src, c.sx + l, c.sy + i);
      for (int ch = 0; ch < N; ++ch) in[static_cast<size_t>(i) * N + ch] = s[ch];
    }
    BoxLine<N>(in.data(), length, r, out.data());
    for (int32_t i = 0; i < length; ++i) {
      uint8_t* d = rows ? RawPixelAddress(dst, c.dx + i, c.dy + l) : RawPixelAddress(dst, c.dx + l, c.dy + i);
      for (int ch = 0; ch < N; ++ch) d[ch] = static_cast<uint8_t>(out[static_cast<size_t>(i) * N + ch]);
    }
  }
}

int Blur(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t r,
         bool rows) {
  if (!dst || !src || dst->bpp < 8 || dst->bpp != src->bpp) return 0;
  r = std::min(r, 127);
  if (r <= 0) return PlainCopy(dst, x, y, src, sx, sy, w, h);
  const CopyArea c = ClipCopy(dst, x, y, src, sx, sy, w, h);
  if (c.Empty()) return 0;
  switch (dst->BytesPerPixel()) {
    case 4: BlurLines<4>(dst, src, c, r, rows); break;
    case 3: BlurLines<3>(dst, src, c, r, rows); break;
    case 1: BlurLines<1>(dst, src, c, r, rows); break;
    default: break;  // 16-bit planes are left as they are
  }
  return 1;
}

}  // namespace

int SmoothStretch(Plane* dst, int32_t x, int32_t y, int32_t w, int32_t h, Plane* src, int32_t sx, int32_t sy,
                  int32_t sw, int32_t sh, uint32_t key) {
  if (!dst || !src || sw < 2 || sh < 2 || w <= 0 || h <= 0) return 0;
  StretchFn fn = StretchFor(dst->BytesPerPixel(), src->BytesPerPixel());
  if (!fn || dst->bpp < 8 || src->bpp < 8) return 1;
  StretchAxis ax, ay;
  if (!ClipStretchAxis(x, w, sx, sw, src->width, dst->clip.left, dst->clip.right, ax) ||
      !ClipStretchAxis(y, h, sy, sh, src->height, dst->clip.top, dst->clip.bottom, ay)) {
    return 1;
  }
  fn(dst, src, ax, ay, key);
  return 1;
}

int BlurHorizontal(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t w, int32_t h,
                   int32_t radius) {
  return Blur(dst, x, y, src, sx, sy, w, h, radius, true);
}

int BlurVertical(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t w, int32_t h,
                 int32_t radius) {
  return Blur(dst, x, y, src, sx, sy, w, h, radius, false);
}

}  // namespace qelm::effects
