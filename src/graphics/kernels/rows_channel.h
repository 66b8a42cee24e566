// Rows 22 to 27: BlendChannelCopy, BlendAlphaCopy, BlendCoverageFill,
// BlendLumaTint, BlendLut and BlendLutAlpha.
#pragma once

#include <type_traits>

#include "graphics/kernels/rows_common.h"
#include "graphics/kernels/span_channel_bgr.h"
#include "graphics/kernels/span_index_as_pixels.h"
#include "graphics/kernels/span_index_colour_bytes.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The cells of rows 25 to 27 that write three colour bytes (the
// "three-byte cells") with a whole-run form: a 32-bit source onto BGR24, a 24-bit source onto BGR24 or onto
// 32-bit pixels (whose fourth byte is kept).
template <int S, int D>
inline constexpr bool kColourBytesCell = (S == 4 && D == 3) || (S == 3 && (D == 3 || D == 4));
// ... and in rows 25 and 27, a P8A8 source onto BGR24 or 32-bit pixels.
template <int S, int D>
inline constexpr bool kAlphaColourBytesCell = kColourBytesCell<S, D> || (S == 2 && D >= 3);

// The channels of BlendChannelCopy, by channels & 7 (bit 0 blue, 1 green,
// 2 red), as RGB555 masks and as 0x00RRGGBB masks.
struct ChannelMasks {
  uint16_t m16[8];
  uint32_t m32[8];
};
inline constexpr ChannelMasks ChannelMaskTable = {
    {0, 0x1F, 0x3E0, 0x3FF, 0x7C00, 0x7C1F, 0x7FE0, 0x7FFF},
    {0, 0xFF, 0xFF00, 0xFFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF}};

// A whole run of pixels of B bytes onto pixels of B bytes, the bytes that
// st.pattern selects taken from the source; Row::Pixel finishes the tail.
template <class Row, int B>
inline void SelectedBytesRun(const typename Row::State& st, uint8_t* d, const uint8_t* s, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  i = SelectBytesSpan(d, s, n, B, st.pattern);
#endif
  for (; i < n; ++i) Row::Pixel(st, d + B * i, s + B * i);
}

template <int S, int D>
struct BlendChannelCopy {
  struct State {
    uint32_t m16, m32;
    const uint32_t* src_palette;
    const uint32_t* dst_palette;
    SelectPattern pattern;  // the selected bits of equal-depth pixels
  };
  static State Prepare(const RowCall& c) {
    const int i = c.blend->channels & 7;
    const uint32_t m16 = ChannelMaskTable.m16[i], m32 = ChannelMaskTable.m32[i];
    return State{m16, m32, c.src_palette, c.dst_palette, SelectPattern(D == 2 ? m16 : m32, D)};
  }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    if constexpr (D == 2) {
      const uint32_t s555 = S == 2 ? Load16(s) : RgbToRgb555(Plain<S>::Color(s, st.src_palette));
      Store16(d, (s555 & st.m16) | (Load16(d) & ~st.m16));
    } else {
      const uint32_t src = Plain<S>::Color(s, st.src_palette);
      Plain<D>::Store(d, (src & st.m32) | (Plain<D>::Color(d, st.dst_palette) & ~st.m32));
    }
  }
  // A whole unscaled run between equal depths of 16 bits or more: the
  // selected bytes (RGB555 bits) taken from the source; from an 8-bit
  // source, of its colours laid out as destination pixels; onto 8 bits,
  // the destination's colours with the source's selected bytes, mapped
  // back.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires((S == D && S >= 2) || S == 1)
  {
    if constexpr (S == 1 && D == 1) {
      if (AheadWithin(d, s, kColourBytesChunk) || !st.src_palette || !st.dst_palette) {
        for (int32_t i = 0; i < n; ++i) Pixel(st, d + i, s + i);
        return;
      }
      ThroughColourBytes<DstForm::kIndex, 4>(
          d, n, st.dst_palette,
          [&](int32_t j, uint8_t* colours, int32_t k) {
            for (int32_t i = 0; i < k; ++i) {
              const uint32_t c = (st.src_palette[s[j + i]] & st.m32) | (Load32(colours + 4 * i) & ~st.m32);
              Store32(colours + 4 * i, c);
            }
          },
          KeepsNone{});
    } else if constexpr (S == 1) {
      IndexAsPixels<D>(
          s, n,
          [&](uint32_t index) {
            const uint32_t rgb = st.src_palette[index] & 0xFFFFFF;
            return D == 2 ? RgbToRgb555(rgb) : rgb;
          },
          [&, same = typename BlendChannelCopy<D, D>::State{st.m16, st.m32, nullptr, nullptr, st.pattern}](
              int32_t j, const uint8_t* p, int32_t k) { BlendChannelCopy<D, D>::Span(same, d + D * j, p, k); });
    } else {
      SelectedBytesRun<BlendChannelCopy, D>(st, d, s, n);
    }
  }
};

// The alpha byte (the last byte of a pixel with alpha) copied alone.
template <int S, int D>
struct BlendAlphaCopy {
  struct State {
    SelectPattern pattern;  // the alpha byte of equal-depth pixels
  };
  static State Prepare(const RowCall&) { return State{SelectPattern(0xFFu << (8 * (D - 1)), D)}; }
  static void Pixel(const State&, uint8_t* d, const uint8_t* s) { d[D - 1] = s[S - 1]; }
  // A whole run between equal depths; from an 8-bit source, of its bytes
  // laid out as the last bytes of destination pixels.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == D || S == 1)
  {
    if constexpr (S == 1 && D > 1) {
      IndexAsPixels<D>(
          s, n, [](uint32_t index) { return index << (8 * (D - 1)); },
          [&, same = typename BlendAlphaCopy<D, D>::State{st.pattern}](int32_t j, const uint8_t* p, int32_t k) {
            BlendAlphaCopy<D, D>::Span(same, d + D * j, p, k);
          });
    } else {
      SelectedBytesRun<BlendAlphaCopy, D>(st, d, s, n);
    }
  }
};

struct CoverageFillState {
  const uint8_t* ma;
  uint32_t fill;
  const uint32_t* dst_palette;
  uint32_t alpha;
};

// An 8-bit coverage source paints the fill colour.
template <int S, int D>
struct BlendCoverageFill {
  static constexpr bool kFilled = S == 1;
  using State = CoverageFillState;
  static State Prepare(const RowCall& c) {
    return State{MulRow(c.blend->alpha), ColorToRgb(c.blend->color), c.dst_palette, c.blend->alpha};
  }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    const uint32_t e = st.ma[s[0]];
    if (e == 0) return;
    if (e == 255) {
      Plain<D>::Store(d, st.fill);
      if constexpr (D == 4) d[3] = 255;
      return;
    }
    Plain<D>::Store(d, MixColor(e, st.fill, Plain<D>::Color(d, st.dst_palette)));
    if constexpr (D == 4) d[3] = UnionAlpha(d[3], e);
  }
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == 1)
  {
    if constexpr (D == 1) {
      // The destination's colours covered as BGRX32 pixels and mapped back;
      // the pixels of weight 0 keep their index.
      if (AheadWithin(d, s, kColourBytesChunk) || !st.dst_palette) {
        for (int32_t i = 0; i < n; ++i) Pixel(st, d + i, s + i);
        return;
      }
      ThroughColourBytes<DstForm::kIndex, 4>(
          d, n, st.dst_palette,
          [&](int32_t j, uint8_t* colours, int32_t k) { BlendCoverageFill<1, 4>::Span(st, colours, s + j, k); },
          [&](int32_t i) { return st.ma[s[i]] == 0; });
      return;
    }
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (D == 4) i = Spans<1, 4, CoverageFill32Avx2, sse2_lanes::CoverageFill32>(d, s, n, st.alpha, st.fill);
    else if constexpr (D == 3)
      i = Spans<1, 3, CoverageFillBgrAvx2, sse2_lanes::CoverageFillBgr>(d, s, n, st.alpha, st.fill);
    else i = Spans<1, 2, CoverageFill16Avx2, sse2_lanes::CoverageFill16>(d, s, n, st.alpha, st.fill);
#endif
    for (; i < n; ++i) Pixel(st, d + D * i, s + S * i);
  }
};

// Stores colour t with cover e, mixed over the destination where e < 255;
// a 32-bit source onto a 32-bit destination also grows its alpha byte.
template <int S, int D>
inline void StoreCovered(uint8_t* d, uint32_t t, uint32_t e, const uint32_t* dst_palette) {
  if (e == 255) {
    Plain<D>::Store(d, t);
    if constexpr (S == 4 && D == 4) d[3] = 255;
    return;
  }
  Plain<D>::Store(d, MixColor(e, t, Plain<D>::Color(d, dst_palette)));
  if constexpr (S == 4 && D == 4) d[3] = UnionAlpha(d[3], e);
}

// The tinted colour of each index of a P8A8 source's colour table.
struct IndexTintTable {
  uint32_t of[256];
};
struct NoIndexTints {};

// The source's luminance, tinted toward the fill colour by the amount.
template <int S, int D>
struct BlendLumaTint {
  static constexpr bool kFilled = S >= 2;
  struct State {
    const uint8_t* ma;      // M(a, .)
    const uint8_t* rest_n;  // M(255 - n, .)
    uint32_t tint;          // M(n, K) of each channel
    uint32_t tint_index;    // M(n, index of the colour), index cell only
    const uint32_t* src_palette;
    const uint32_t* dst_palette;
    bool index_math;
    uint32_t alpha, amount;
    std::conditional_t<S == 2, IndexTintTable, NoIndexTints> index_tints;  // of colours, not index_math
  };
  // The tinted colour of a source colour c: each channel tint + M(255 - n, L).
  static uint32_t Tinted(const State& st, uint32_t c) {
    const uint32_t luma = (Channel(c, 2) * 19595 + Channel(c, 1) * 38470 + Channel(c, 0) * 7471) >> 16;
    return st.tint + st.rest_n[luma] * 0x010101u;
  }
  static State Prepare(const RowCall& c) {
    const uint32_t n = c.blend->amount;
    const uint32_t rgb = ColorToRgb(c.blend->color);
    State st{MulRow(c.blend->alpha), MulRow(255 - n),
             PerChannel(rgb, 0, [&](uint32_t v, uint32_t) { return Mul(n, v); }), 0,
             c.src_palette, c.dst_palette, S == 2 && D == 1 && !ColorMappingOn(), c.blend->alpha, n, {}};
    if (st.index_math) st.tint_index = Mul(n, ColorToIndex(c.blend->color) & 255);
    if constexpr (S == 2) {
      if (!st.index_math && c.src_palette)
        for (uint32_t i = 0; i < 256; ++i) st.index_tints.of[i] = Tinted(st, c.src_palette[i] & 0xFFFFFF);
    }
    return st;
  }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    using SL = WithAlpha<S>;
    const uint32_t e = st.ma[SL::AlphaByte(s)];
    if (e == 0) return;
    if constexpr (S == 2 && D == 1) {
      if (st.index_math) {
        const uint32_t t = st.tint_index + st.rest_n[s[0]];
        d[0] = static_cast<uint8_t>(e == 255 ? t : Mul(e, t) + Mul(255 - e, d[0]));
        return;
      }
    }
    uint32_t t;
    if constexpr (S == 2) t = st.index_tints.of[s[0]];
    else t = Tinted(st, SL::Color(s, st.src_palette));
    StoreCovered<S, D>(d, t, e, st.dst_palette);
  }
  // Whole unscaled runs of BGRA32 onto BGRA32, P8A8 onto RGB555 and the
  // three-byte cells.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires((S == D && (S == 4 || S == 2)) || kAlphaColourBytesCell<S, D>)
  {
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (kAlphaColourBytesCell<S, D>) {
      const uint32_t* index_tints = nullptr;
      if constexpr (S == 2) index_tints = st.index_tints.of;
      i = Spans<S, D, LumaTintBgrAvx2<S, D>, sse2_lanes::LumaTintBgr<S, D>>(d, s, n, st.alpha, 255 - st.amount,
                                                                             st.tint, index_tints);
    } else if constexpr (S == 4) {
      i = Spans<4, 4, LumaTint32Wide, sse2_lanes::LumaTint32>(d, s, n, st.alpha, 255 - st.amount, st.tint);
    } else {
      i = Spans<2, 2, LumaTint16Wide, sse2_lanes::LumaTint16>(d, s, n, st.alpha, +st.index_tints.of);
    }
#endif
    for (; i < n; ++i) Pixel(st, d + D * i, s + S * i);
  }
};

// Rows 26 and 27 read the blend table as lut[source x 256 + destination].
struct LutState {
  const uint8_t* lut;
  const uint8_t* ma;
  ConstWeight w;
  const uint32_t* src_palette;
  const uint32_t* dst_palette;
  uint32_t alpha;
  static LutState Of(const RowCall& c) {
    return {c.lut, MulRow(c.blend->alpha), ConstWeight(c.blend->alpha), c.src_palette, c.dst_palette, c.blend->alpha};
  }
  uint32_t Blend(uint32_t src, uint32_t dst) const {
    return PerChannel(src, dst, [&](uint32_t x, uint32_t y) { return uint32_t{lut[x * 256 + y]}; });
  }
};

template <int S, int D>
struct BlendLut {
  static constexpr bool kFilled = S >= 2;
  using State = LutState;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    const uint32_t dst = Plain<D>::Color(d, st.dst_palette);
    const uint32_t r = st.Blend(Plain<S>::Color(s, st.src_palette), dst);
    Plain<D>::Store(d, PerChannel(r, dst, st.w));
  }
  // Whole unscaled runs of 32-bit pixels and of the three-byte cells
  // (alpha 0 leaves them as they are) and of RGB555 words (alpha 0, which
  // clears bit 15, is left to the pixel walk).
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires((S == D && (S == 4 || S == 2)) || kColourBytesCell<S, D>)
  {
    if (S >= 3 && st.alpha == 0) return;
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (kColourBytesCell<S, D>)
      i = Spans<S, D, LutBgrAvx2<S, D>, sse2_lanes::LutBgr<S, D>>(d, s, n, st.lut, st.alpha);
    else if constexpr (S == 4) i = Spans<4, 4, Lut32Avx2, sse2_lanes::Lut32>(d, s, n, st.lut, st.alpha);
    else if (st.alpha != 0) i = Spans<2, 2, Lut16Avx2, sse2_lanes::Lut16>(d, s, n, st.lut, st.alpha);
#endif
    for (; i < n; ++i) Pixel(st, d + D * i, s + S * i);
  }
};

template <int S, int D>
struct BlendLutAlpha {
  static constexpr bool kFilled = S >= 2;
  using State = LutState;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    using SL = WithAlpha<S>;
    const uint32_t e = st.ma[SL::AlphaByte(s)];
    if (e == 0) return;
    const uint32_t r = st.Blend(SL::Color(s, st.src_palette), Plain<D>::Color(d, st.dst_palette));
    StoreCovered<S, D>(d, r, e, st.dst_palette);
  }
  // Whole unscaled runs of BGRA32 onto BGRA32, P8A8 onto RGB555 and the
  // three-byte cells.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires((S == D && (S == 4 || S == 2)) || kAlphaColourBytesCell<S, D>)
  {
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (kAlphaColourBytesCell<S, D>)
      i = Spans<S, D, LutAlphaBgrAvx2<S, D>, sse2_lanes::LutAlphaBgr<S, D>>(d, s, n, st.lut, st.alpha,
                                                                             st.src_palette);
    else if constexpr (S == 4) i = Spans<4, 4, LutAlpha32Avx2, sse2_lanes::LutAlpha32>(d, s, n, st.lut, st.alpha);
    else i = Spans<2, 2, LutAlpha16Avx2, sse2_lanes::LutAlpha16>(d, s, n, st.lut, st.alpha, st.src_palette);
#endif
    for (; i < n; ++i) Pixel(st, d + D * i, s + S * i);
  }
};

}  // namespace qelm::kernels
