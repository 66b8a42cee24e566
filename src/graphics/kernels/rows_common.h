// What the blend rows share: the per-call inputs of a row, the blend
// arithmetic (MulTable mixes on 0x00RRGGBB colours), and pixel layouts with
// or without an alpha byte as the rows read and write them.
#pragma once

#include <cstdint>

#include "graphics/blend.h"
#include "graphics/color.h"
#include "graphics/kernels/pixel_access.h"
#include "graphics/lookup_tables.h"

namespace qelm::kernels {

// The per-call inputs of a row operation.
struct RowCall {
  const BlendParam* blend;
  const uint32_t* dst_palette;
  const uint32_t* src_palette;
  const uint8_t* lut = nullptr;  // the family's CurrentBlendLut (rows 26, 27)
};

// A row operation declares `static constexpr bool kFilled = false` for the
// depth pairs whose cell stays empty.
template <class R>
constexpr bool CellFilled() {
  if constexpr (requires { R::kFilled; }) return R::kFilled;
  else return true;
}

// M(w, v): the MulTable entry of weight w and value v.
inline uint32_t Mul(uint32_t w, uint32_t v) { return MulTable[w * 256 + v]; }
inline const uint8_t* MulRow(uint32_t w) { return MulTable + w * 256; }

inline uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 255; }

// f applied to the three colour channels (or all four bytes) of x and y.
template <class F>
inline uint32_t PerChannel(uint32_t x, uint32_t y, F f) {
  return f(Channel(x, 0), Channel(y, 0)) | f(Channel(x, 1), Channel(y, 1)) << 8 |
         f(Channel(x, 2), Channel(y, 2)) << 16;
}
template <class F>
inline uint32_t PerByte(uint32_t x, uint32_t y, F f) {
  return PerChannel(x, y, f) | f(Channel(x, 3), Channel(y, 3)) << 24;
}

// A constant weight w as a pair of MulTable rows: (x, y) gives
// M(w, x) + M(255 - w, y), never above 255.
struct ConstWeight {
  const uint8_t* w;
  const uint8_t* rest;
  explicit ConstWeight(uint32_t weight) : w(MulRow(weight)), rest(MulRow(255 - weight)) {}
  uint32_t operator()(uint32_t x, uint32_t y) const { return w[x] + rest[y]; }
};

// mix(w, X, Y) of two colours by a per-pixel weight.
inline uint32_t MixColor(uint32_t w, uint32_t x, uint32_t y) {
  const uint8_t* mw = MulRow(w);
  const uint8_t* mr = MulRow(255 - w);
  return PerChannel(x, y, [&](uint32_t a, uint32_t b) { return uint32_t{mw[a]} + mr[b]; });
}

// A pixel layout of B bytes, with or without an alpha byte:
//   plain:      P8, RGB555, BGR24, BGRX32 (32 read like 24)
//   with alpha: A8 (alpha only), P8A8, RGB555A8, BGRA32
// The alpha byte, where there is one, is the last byte.
template <int B, bool Alpha>
struct Layout {
  static constexpr int kBytes = B;
  static constexpr bool kIndex = (B == 1 && !Alpha) || (B == 2 && Alpha);
  static constexpr bool kWord555 = (B == 2 && !Alpha) || (B == 3 && Alpha);

  static uint32_t Color(const uint8_t* p, const uint32_t* palette) {
    static_assert(!(B == 1 && Alpha), "an A8 pixel has no colour");
    if constexpr (!Alpha) return ReadRgb<B>(p, palette);
    else if constexpr (kIndex) return palette[p[0]] & 0xFFFFFF;
    else if constexpr (kWord555) return Rgb555ToRgbTable[Load16(p) & 0x7FFF];
    else return Load24(p);
  }
  static uint8_t AlphaByte(const uint8_t* p) {
    static_assert(Alpha || B == 4, "a plain pixel has no alpha byte");
    return p[B - 1];
  }
  // Stores a colour into the colour part; the alpha (or fourth) byte is kept.
  static void Store(uint8_t* p, uint32_t rgb) {
    if constexpr (!Alpha) WriteRgb<B>(p, rgb);
    else if constexpr (kIndex) p[0] = InverseColorMap[Rgb555KeyOf(rgb)];
    else if constexpr (kWord555) Store16(p, RgbToRgb555(rgb));
    else Store24(p, rgb);
  }
};
template <int B>
using Plain = Layout<B, false>;
template <int B>
using WithAlpha = Layout<B, true>;

// The unmixed source written into the destination: an RGB555 word landing in
// an RGB555 word is copied as stored (bit 15 included), one landing in an
// index byte is looked up by its own key; all else goes through the colour.
template <class SL, class DL>
inline void StoreUnmixed(uint8_t* d, const uint8_t* s, const uint32_t* src_palette) {
  if constexpr (SL::kWord555 && DL::kWord555) Store16(d, Load16(s));
  else if constexpr (SL::kWord555 && DL::kIndex) d[0] = InverseColorMap[Load16(s) & 0x7FFF];
  else DL::Store(d, SL::Color(s, src_palette));
}

// The alpha byte of a BGRA32 destination after a partial cover by weight e.
inline uint8_t UnionAlpha(uint32_t old_alpha, uint32_t e) {
  return static_cast<uint8_t>(old_alpha + Mul(255 - old_alpha, e));
}

// The over composite of a colour S with weight e onto a BGRA32 destination.
// Weight 255 gives S opaque; weight 0 keeps the pixel (the division would
// give back its own bytes) unless its alpha is 0, which makes it all zero.
inline void OverComposite(uint8_t* d, uint32_t s_rgb, uint32_t e) {
  if (e == 255) {
    Store24(d, s_rgb);
    d[3] = 255;
    return;
  }
  const uint32_t da = d[3];
  if (e == 0) {
    if (da == 0) Store32(d, 0);
    return;
  }
  const uint32_t f = (256 - da) * e + da * 256;  // above 0 for e above 0
  const uint32_t wd = (256 - e) * da, ws = e * 256;
  for (int i = 0; i < 3; ++i) d[i] = static_cast<uint8_t>((d[i] * wd + Channel(s_rgb, i) * ws) / f);
  d[3] = static_cast<uint8_t>(f >> 8);
}

// 8-bit source onto 8-bit destination with color_mapping clear: the rows
// that mix work on the indices themselves as numbers.
template <int S, int D>
inline bool IndexArithmetic() {
  return S == 1 && D == 1 && !ColorMappingOn();
}

}  // namespace qelm::kernels
