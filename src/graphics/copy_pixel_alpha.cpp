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
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_mask_bgr_depths.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/kernels/span_src_alpha_555.h"
#include "graphics/lookup_tables.h"

namespace qelm {

using copy::ForEachMaskedPixel;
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

// Calls run(d, s, m, width) for each row of the block (m: the row's mask
// bytes, or null), which returns the pixels it did, then pixel(d, s, m) for
// the rest of the row; rows in the order of ForEachPixel.
template <class Run, class Fn>
void ForEachRowRun(Plane* dst, const Plane* src, const Plane* mask, const CopyBlock& b, Run run, Fn pixel) {
  const int db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  copy::ForEachBlockRow(copy::WalkForward(dst, src, mask), b.height, [&](int32_t row) {
    uint8_t* d = RawPixelAddress(dst, b.dx, b.dy + row);
    const uint8_t* s = RawPixelAddress(src, b.sx, b.sy + row);
    const uint8_t* m = mask ? RawPixelAddress(mask, b.sx, b.sy + row) : nullptr;
    for (int32_t j = run(d, s, m, b.width); j < b.width; ++j) pixel(d + db * j, s + sb * j, m ? m[j] : 0u);
  });
}

using kernels::AlphaSpanArgs;
using kernels::Fourth;
using kernels::KeyAt;
using kernels::Weigh;

// The whole-row span of a pair of byte widths (source, destination) for a
// weight, or none (0 pixels done). Colour bytes mix as bytes, 555 words
// field by field as 5-bit numbers; Whole: a 32-bit pixel's fourth byte
// goes with the colour (whole-pixel copies).
template <Weigh W, KeyAt K, bool Whole = false>
int32_t PairRun(int sb, int db, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
#if defined(__SSE2__)
  using kernels::AlphaBytesSpan;
  using kernels::AlphaWordsSpan;
  constexpr Fourth kFourth = Whole ? Fourth::kWhole : Fourth::kKeep;
  constexpr bool kBytes = W != Weigh::kBothAlpha || K == KeyAt::kSource;
  constexpr bool kFields = W != Weigh::kWindow;  // a window copies whole words either way
  if constexpr (kBytes) {
    if (sb == 4 && db == 4) return AlphaBytesSpan<4, 4, W, K, false, kFourth>(d, s, m, n, a);
  }
  if constexpr (K == KeyAt::kDest) {
    if (sb == 3 && db == 4) return AlphaBytesSpan<3, 4, W, K, false, Fourth::kKeep>(d, s, m, n, a);
    if (sb == 2 && db == 3) return AlphaWordsSpan<2, 3, W, K, false, true>(d, s, m, n, a);
  } else if constexpr (W == Weigh::kBothAlpha) {
    if (sb == 3 && db == 3) return AlphaWordsSpan<3, 3, W, K, false, true>(d, s, m, n, a);
  } else if constexpr (K == KeyAt::kSource) {
    if (sb == 4 && db == 3) return AlphaBytesSpan<4, 3, W, K, false, Fourth::kKeep>(d, s, m, n, a);
    if (sb == 3 && db == 2) return AlphaWordsSpan<3, 2, W, K, false, kFields>(d, s, m, n, a);
  } else {
    if (sb == 4 && db == 3 && !Whole) return AlphaBytesSpan<4, 3, W, K, false, Fourth::kKeep>(d, s, m, n, a);
    if (sb == 3 && db == 3) return AlphaBytesSpan<3, 3, W, K, false, Fourth::kKeep>(d, s, m, n, a);
    if (sb == 2 && db == 2) return AlphaWordsSpan<2, 2, W, K, false, kFields>(d, s, m, n, a);
  }
#else
  (void)sb, (void)db, (void)d, (void)s, (void)m, (void)n, (void)a;
#endif
  return 0;
}

// Window and threshold spans work in 16-bit lanes: they take bytes only.
bool WindowFitsLanes(uint32_t alpha, uint32_t amount) { return alpha <= 255 && amount <= 255; }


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
// by 5-bit fields, BGR24 or BGRX32 onto BGR24 by bytes. Returns the pixels
// done.
int32_t MaskAlphaRun(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t a, int sb, int db) {
#if defined(__SSE2__)
  if (sb == 2) return kernels::MaskMix555Span<kernels::Mix555::kFields>(d, s, m, n, a);
  if (sb == 3 && db == 3) return kernels::MaskMix24Span(d, s, m, n, MulTable + a * 256);
  if (sb == 4 && db == 3) return kernels::MaskBetweenBgrSpan<4, 3>(d, s, m, n, MulTable + a * 256);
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
    const AlphaSpanArgs args{.alpha = a};
    ForEachRowRun(
        dst, src, nullptr, b,
        [&](uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) {
          return PairRun<Weigh::kMulAlpha, KeyAt::kDest>(src->BytesPerPixel(), dst->BytesPerPixel(), d, s, nullptr, n, args);
        },
        [&](uint8_t* d, const uint8_t* s, uint32_t) {
          uint32_t da = d[l.dst_alpha];
          Apply(d, s, 255 - (a == 255 ? da : M(a, da)), l.words);
        });
  } else {
    ForEachRowRun(
        dst, src, nullptr, b,
        [&](uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) {
          return PairRun<Weigh::kBothAlpha, KeyAt::kSource>(src->BytesPerPixel(), dst->BytesPerPixel(), d, s, nullptr,
                                                              n, {});
        },
        [&](uint8_t* d, const uint8_t* s, uint32_t) {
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
  const AlphaSpanArgs args{.low = alpha, .width = amount};
  ForEachRowRun(
      dst, src, nullptr, b,
      [&](uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) {
        if (!WindowFitsLanes(alpha, amount)) return 0;
        return PairRun<Weigh::kWindow, KeyAt::kSource>(src->BytesPerPixel(), dst->BytesPerPixel(), d, s, nullptr, n, args);
      },
      [&](uint8_t* d, const uint8_t* s, uint32_t) {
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
  const AlphaSpanArgs args{.low = alpha, .width = amount};
  ForEachRowRun(
      dst, src, mask, b,
      [&](uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) {
        if (!WindowFitsLanes(alpha, amount)) return 0;
        return PairRun<Weigh::kWindow, KeyAt::kMask, true>(int(bytes), int(bytes), d, s, m, n, args);
      },
      [&](uint8_t* d, const uint8_t* s, uint32_t m) {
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
  const AlphaSpanArgs args = kernels::RampArgs(alpha, amount);
  ForEachRowRun(
      dst, src, nullptr, b,
      [&](uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) {
        if (!WindowFitsLanes(alpha, amount)) return 0;
        return PairRun<Weigh::kRamp, KeyAt::kSource>(src->BytesPerPixel(), dst->BytesPerPixel(), d, s, nullptr, n, args);
      },
      [&](uint8_t* d, const uint8_t* s, uint32_t) { Apply(d, s, ramp[s[l.src_alpha]], l.words); });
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
  const AlphaSpanArgs args = kernels::RampArgs(alpha, amount);
  ForEachRowRun(
      dst, src, mask, b,
      [&](uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) {
        if (!WindowFitsLanes(alpha, amount)) return 0;
        return PairRun<Weigh::kRamp, KeyAt::kMask>(src->BytesPerPixel(), dst->BytesPerPixel(), d, s, m, n, args);
      },
      [&](uint8_t* d, const uint8_t* s, uint32_t m) { Apply(d, s, ramp[m], l.words); });
  return 1;
}

}  // namespace qelm
