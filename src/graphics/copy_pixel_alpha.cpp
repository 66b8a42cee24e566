// The fast routines whose weight comes from an alpha byte in the pixels or
// from a mask plane: per-pixel alpha, mask alpha, alpha window and threshold.
// Where a plane's alpha is read, a 32-bit pixel is BGRA32 and a 24-bit pixel
// an RGB555 word followed by the alpha byte; the colour is then mixed as 555
// fields. No routine writes an alpha byte of the destination.
#include <algorithm>
#include <cstring>

#include "graphics/blitter_objects.h"
#include "graphics/copy_blit.h"
#include "graphics/copy_pixels.h"
#include "graphics/kernels/span_rgb555.h"
#include "graphics/lookup_tables.h"

namespace qelm {

using copy::ForEachMaskedPixel;
using copy::ForEachPixel;
using copy::Load16;
using copy::M;
using copy::Store16;

namespace {

// How a pair of planes is drawn: the colours as RGB555 words (the first two
// bytes of each pixel) or as three bytes, and where each side's alpha byte is.
struct PairLayout {
  bool words;
  int src_alpha;  // byte offset in the source pixel, -1 when not read
  int dst_alpha;
};

// Weight e: 255 copies the source colour, 0 leaves the destination, any
// other value writes M(e, s) + M(255 - e, d) into each colour channel.
inline void Apply(uint8_t* d, const uint8_t* s, uint32_t e, bool words) {
  if (e == 0) return;
  if (words) {
    Store16(d, e == 255 ? Load16(s) : copy::MixFields(e, Load16(s), Load16(d)));
  } else if (e == 255) {
    copy::Copy3(d, s);
  } else {
    copy::MixBgr(d, s, e);
  }
}

// The layout of (source bytes, destination bytes) among `pairs`, or false.
struct PairEntry {
  int sb, db;
  PairLayout layout;
};
template <size_t N>
bool FindPair(const PairEntry (&pairs)[N], const Plane* src, const Plane* dst, PairLayout& out) {
  for (const PairEntry& p : pairs) {
    if (p.sb == src->bpp / 8 && p.db == dst->bpp / 8 && src->bpp % 8 == 0 && dst->bpp % 8 == 0) {
      out = p.layout;
      return true;
    }
  }
  return false;
}

// The block of a mask routine: the source limited to the mask plane's size.
bool ClipMasked(const Plane* dst, int32_t x, int32_t y, const Plane* src, const Plane* mask, int32_t sx,
                int32_t sy, int32_t w, int32_t h, CopyBlock& b) {
  return ClipCopyBlock(dst, x, y, sx, sy, w, h, std::min(src->width, mask->width),
                       std::min(src->height, mask->height), b);
}

bool MaskUsable(const Plane* dst, const Plane* src, const Plane* mask) {
  return dst && src && mask && mask->bpp == 8;
}

// The threshold ramp: 255 below T = alpha, 0 from T + W on (W = amount),
// a linear fall between.
void BuildRamp(uint32_t alpha, uint32_t amount, uint8_t ramp[256]) {
  const int t = int(alpha), w = int(amount);
  for (int i = 0; i < 256; ++i) {
    int v;
    if (i < t) v = 255;
    else if (i >= t + w) v = 0;
    else v = std::clamp(255 + (t - i) * 255 / w, 0, 255);
    ramp[i] = uint8_t(v);
  }
}

bool InWindow(uint32_t key, uint32_t alpha, uint32_t amount) { return key - alpha <= amount; }

// Source alpha over one row of a pair, whole runs first: BGRA32 onto BGR24
// by bytes, RGB555A8 onto RGB555 by 5-bit fields. Returns the pixels done.
int32_t SrcAlphaRun(uint8_t* d, const uint8_t* s, int32_t n, uint32_t a, bool words) {
#if defined(__SSE2__)
  if (!words) return kernels::SrcAlphaBgrSpan(d, s, n, MulTable + a * 256);
  return kernels::SrcAlpha555Span<kernels::Mix555::kFields>(d, s, n, a);
#else
  return 0;
#endif
}

// Mask alpha over one row of a pair, whole runs first: RGB555 onto RGB555
// by 5-bit fields, BGR24 onto BGR24 by bytes. Returns the pixels done.
int32_t MaskAlphaRun(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t a, int sb, int db) {
#if defined(__SSE2__)
  if (sb == 2) return kernels::MaskMix555Span<kernels::Mix555::kFields>(d, s, m, n, a);
  if (sb == 3 && db == 3) return kernels::MaskMix24Span(d, s, m, n, MulTable + a * 256);
  return 0;
#else
  return 0;
#endif
}

constexpr PairEntry kSrcAlphaPairs[] = {{4, 3, {false, 3, -1}}, {3, 2, {true, 2, -1}}};
constexpr PairEntry kDstAlphaPairs[] = {{4, 4, {false, -1, 3}}, {3, 4, {false, -1, 3}}, {2, 3, {true, -1, 2}}};
constexpr PairEntry kBothAlphaPairs[] = {{4, 4, {false, 3, 3}}, {3, 3, {true, 2, 2}}};
// Alpha window and threshold without a mask plane.
constexpr PairEntry kKeyAlphaPairs[] = {{3, 2, {true, 2, -1}}, {4, 3, {false, 3, -1}}, {4, 4, {false, 3, -1}}};
// Mask alpha and mask threshold.
constexpr PairEntry kMaskPairs[] = {{2, 2, {true, -1, -1}}, {3, 3, {false, -1, -1}}, {4, 3, {false, -1, -1}}};

}  // namespace

int PixelAlphaBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                   int32_t height, int kind, uint32_t alpha) {
  if (!dst || !src) return 0;
  const uint32_t a = std::min<uint32_t>(alpha, 255);
  PairLayout l;
  bool found = kind == 1 ? FindPair(kSrcAlphaPairs, src, dst, l)
               : kind == 2 ? FindPair(kDstAlphaPairs, src, dst, l)
               : kind == 3 ? FindPair(kBothAlphaPairs, src, dst, l)
                           : false;
  CopyBlock b;
  if (!found || !copy::ClipToSource(dst, x, y, src, sx, sy, width, height, b)) return 0;
  if (kind == 1) {
    const int db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
    copy::ForEachBlockRow(copy::WalkForward(dst, src), b.height, [&](int32_t row) {
      uint8_t* d = RawPixelAddress(dst, b.dx, b.dy + row);
      const uint8_t* s = RawPixelAddress(src, b.sx, b.sy + row);
      for (int32_t j = SrcAlphaRun(d, s, b.width, a, l.words); j < b.width; ++j) {
        const uint32_t sa = s[sb * j + l.src_alpha];
        Apply(d + db * j, s + sb * j, a == 255 ? sa : M(a, sa), l.words);
      }
    });
  } else if (kind == 2) {
    // The destination keeps weight e: the source weighs 255 - e.
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      uint32_t da = d[l.dst_alpha];
      Apply(d, s, 255 - (a == 255 ? da : M(a, da)), l.words);
    });
  } else {
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      uint32_t w = AlphaOverTable[uint32_t(d[l.dst_alpha]) * 256 + (255 - s[l.src_alpha])];
      Apply(d, s, 255 - w, l.words);
    });
  }
  return 1;
}

int MaskAlphaBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                  int32_t height, Plane* mask, uint32_t alpha) {
  if (!MaskUsable(dst, src, mask)) return 0;
  const uint32_t a = std::min<uint32_t>(alpha, 255);
  PairLayout l;
  CopyBlock b;
  if (!FindPair(kMaskPairs, src, dst, l) || !ClipMasked(dst, x, y, src, mask, sx, sy, width, height, b)) return 0;
  CDxBltMMX* blt = ActiveBlitter();
  if (blt && a == 255 && src->bpp == dst->bpp) {
    const copy::BlitterRows r = copy::BlockRows(dst, src, mask, b);
    if (dst->bpp == 24) {
      blt->MaskBlend24(r.m, r.mp, b.width, b.height, r.d, r.dp, r.d, r.dp, r.s, r.sp);
    } else {
      blt->MaskBlend555(r.m, r.mp, b.width, b.height, r.d, r.dp, r.d, r.dp, r.s, r.sp);
    }
    return 1;
  }
  const int db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  copy::ForEachBlockRow(copy::WalkForward(dst, src, mask), b.height, [&](int32_t row) {
    uint8_t* d = RawPixelAddress(dst, b.dx, b.dy + row);
    const uint8_t* s = RawPixelAddress(src, b.sx, b.sy + row);
    const uint8_t* m = RawPixelAddress(mask, b.sx, b.sy + row);
    for (int32_t j = MaskAlphaRun(d, s, m, b.width, a, sb, db); j < b.width; ++j) {
      Apply(d + db * j, s + sb * j, M(a, m[j]), l.words);
    }
  });
  return 1;
}

int AlphaWindowBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                    int32_t height, uint32_t alpha, uint32_t amount) {
  if (!dst || !src) return 0;
  PairLayout l;
  CopyBlock b;
  if (!FindPair(kKeyAlphaPairs, src, dst, l) || !copy::ClipToSource(dst, x, y, src, sx, sy, width, height, b)) {
    return 0;
  }
  ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
    if (InWindow(s[l.src_alpha], alpha, amount)) Apply(d, s, 255, l.words);
  });
  return 1;
}

int MaskAlphaWindowBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                        int32_t height, Plane* mask, uint32_t alpha, uint32_t amount) {
  if (!MaskUsable(dst, src, mask) || src->bpp != dst->bpp || dst->bpp < 8) return 0;
  CopyBlock b;
  if (!ClipMasked(dst, x, y, src, mask, sx, sy, width, height, b)) return 0;
  const size_t bytes = size_t(dst->BytesPerPixel());
  ForEachMaskedPixel(dst, src, mask, b, [&](uint8_t* d, const uint8_t* s, uint8_t m) {
    if (InWindow(m, alpha, amount)) std::memcpy(d, s, bytes);
  });
  return 1;
}

int ThresholdBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                  int32_t height, uint32_t alpha, uint32_t amount) {
  if (!dst || !src) return 0;
  PairLayout l;
  CopyBlock b;
  if (!FindPair(kKeyAlphaPairs, src, dst, l) || !copy::ClipToSource(dst, x, y, src, sx, sy, width, height, b)) {
    return 0;
  }
  uint8_t ramp[256];
  BuildRamp(alpha, amount, ramp);
  ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) { Apply(d, s, ramp[s[l.src_alpha]], l.words); });
  return 1;
}

int MaskThresholdBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                      int32_t height, Plane* mask, uint32_t alpha, uint32_t amount) {
  if (!MaskUsable(dst, src, mask)) return 0;
  PairLayout l;
  CopyBlock b;
  if (!FindPair(kMaskPairs, src, dst, l) || !ClipMasked(dst, x, y, src, mask, sx, sy, width, height, b)) return 0;
  uint8_t ramp[256];
  BuildRamp(alpha, amount, ramp);
  ForEachMaskedPixel(dst, src, mask, b, [&](uint8_t* d, const uint8_t* s, uint8_t m) { Apply(d, s, ramp[m], l.words); });
  return 1;
}

}  // namespace qelm
