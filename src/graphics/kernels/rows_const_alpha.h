// Rows 3 to 6: BlendAlpha and BlendAlphaKey mix the source over the
// destination by the constant alpha; BlendTint and BlendTintKey pull the
// source toward the fill colour and overwrite the destination.
#pragma once

#include <array>

#include "graphics/kernels/rows_common.h"
#include "graphics/kernels/span_const_alpha.h"
#include "graphics/kernels/span_index_const_alpha.h"
#include "graphics/kernels/span_index_pages.h"
#include "graphics/kernels/span_index_source.h"
#include "graphics/kernels/span_rgb555.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The key test of rows 4 and 6: like the source key of row 1, except that a
// 16-bit source is compared as its whole word.
template <int S>
inline bool SourceIsKey(const uint8_t* s, uint32_t key) {
  if constexpr (S == 2) return Load16(s) == key;
  else return SourceEqualsKey<S>(s, key);
}

template <int S, bool Keyed>
inline uint32_t KeyFor(const BlendParam& b) {
  if constexpr (Keyed) return KeyInFormat<S>(b.key);
  else return 0;
}

template <int S, int D, bool Keyed>
struct ConstAlphaRow {
  struct State {
    uint32_t alpha;
    ConstWeight w;
    const uint32_t* src_palette;
    const uint32_t* dst_palette;
    uint32_t key;
    bool index_math;
  };
  static State Prepare(const RowCall& c) {
    return State{c.blend->alpha, ConstWeight(c.blend->alpha), c.src_palette, c.dst_palette,
                 KeyFor<S, Keyed>(*c.blend), IndexArithmetic<S, D>()};
  }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    if constexpr (Keyed) {
      if (SourceIsKey<S>(s, st.key)) return;
    }
    if constexpr (S == 1 && D == 1) {
      if (st.index_math) {
        d[0] = static_cast<uint8_t>(st.w(s[0], d[0]));
        return;
      }
    }
    if constexpr (S == 4 && D == 4) {
      Store32(d, PerByte(Load32(s), Load32(d), st.w));
    } else {
      Plain<D>::Store(d, PerChannel(Plain<S>::Color(s, st.src_palette), Plain<D>::Color(d, st.dst_palette), st.w));
    }
  }
  // Every byte of y mixed into x (the indices of an 8-bit page, or their
  // colours' bytes).
  static void MixBytes(const State& st, uint8_t* x, const uint8_t* y, int32_t bytes) {
    int32_t b = 0;
#if defined(__SSE2__)
    b = ConstMixRun(x, y, bytes, st.alpha);
#endif
    for (; b < bytes; ++b) x[b] = static_cast<uint8_t>(st.w(y[b], x[b]));
  }
  // A whole unscaled run of 32-bit pixels (all four bytes mixed), of
  // RGB555 pixels, or of an 8-bit source onto 8, 16, 24 or 32 bits.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires((S == D && (S == 4 || S == 2)) || S == 1)
  {
    int32_t i = 0;
    if constexpr (S == 1 && D == 1) {
      i = IndexPageRun<Keyed>(
          d, s, n, st.src_palette, st.dst_palette, !st.index_math,
          [&](uint8_t* x, const uint8_t* y, int32_t bytes) { MixBytes(st, x, y, bytes); },
          [&](uint32_t index, uint32_t) { return index == st.key; });
    } else {
#if defined(__SSE2__)
      if constexpr (S == 1) {
        i = IndexConstAlphaSpan<D, Keyed>(d, s, n, st.src_palette, st.alpha, st.key);
      } else if constexpr (S == 4) {
        // Unkeyed, each byte is mixed alone: the run is one of bytes.
        if constexpr (Keyed) {
          i = KeyedConstMixSpan32(d, s, n, st.alpha, st.key);
        } else {
          MixBytes(st, d, s, 4 * n);
          return;
        }
      } else {
        i = Rgb555ConstMixAvx2(d, s, n, st.alpha, Keyed, st.key);
        if constexpr (Keyed) {
          i += KeyedConstMixSpan555(d + 2 * i, s + 2 * i, n - i, st.alpha, st.key);
        } else {
          const LaneWeight w(st.alpha);
          i += Rgb555Lanes16(d + 2 * i, s + 2 * i, n - i, [&](__m128i x, __m128i y) { return w.Mix(x, y); });
        }
      }
#endif
    }
    for (; i < n; ++i) Pixel(st, d + D * i, s + S * i);
  }
};

// A tinted pixel from an 8-bit source depends on its index alone: onto 16
// bits or more the rows draw it as a copy through the source's colour
// table tinted into destination form (RGB555 words, or colours).
template <int S, int D>
constexpr bool kTintsTable = S == 1 && D >= 2;

template <int S, int D, bool Keyed>
struct TintRow {
  struct State {
    const uint8_t* rest;  // M(255 - a, .)
    uint32_t tint;        // M(a, c) of each channel of the fill colour
    uint32_t tint_index;  // M(a, t) of its index (8 to 8 only)
    const uint32_t* src_palette;
    uint32_t key;
    bool index_math;
    std::array<uint32_t, kTintsTable<S, D> ? 256 : 0> tinted;
    std::array<uint8_t, S == 1 && D == 1 ? 256 : 0> tinted_index;  // each index's result (8 to 8)
  };
  static State Prepare(const RowCall& c) {
    const uint32_t a = c.blend->alpha;
    const uint32_t rgb = ColorToRgb(c.blend->color);
    State st{MulRow(255 - a), PerChannel(rgb, 0, [&](uint32_t v, uint32_t) { return Mul(a, v); }), 0,
             c.src_palette, KeyFor<S, Keyed>(*c.blend), IndexArithmetic<S, D>(), {}, {}};
    if (st.index_math) st.tint_index = Mul(a, ColorToIndex(c.blend->color) & 255);
    if constexpr (kTintsTable<S, D>) {
      for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t src = c.src_palette ? c.src_palette[i] & 0xFFFFFF : 0;
        const uint32_t v = PerChannel(st.tint, src, [&](uint32_t k, uint32_t x) { return k + st.rest[x]; });
        st.tinted[i] = D == 2 ? RgbToRgb555(v) : v;
      }
    }
    if constexpr (S == 1 && D == 1) {
      for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t src = c.src_palette ? c.src_palette[i] & 0xFFFFFF : 0;
        const uint32_t v = PerChannel(st.tint, src, [&](uint32_t k, uint32_t x) { return k + st.rest[x]; });
        st.tinted_index[i] = st.index_math ? uint8_t(st.tint_index + st.rest[i]) : InverseColorMap[Rgb555KeyOf(v)];
      }
    }
    return st;
  }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    if constexpr (Keyed) {
      if (SourceIsKey<S>(s, st.key)) return;
    }
    if constexpr (S == 1 && D == 1) {
      if (st.index_math) {
        d[0] = static_cast<uint8_t>(st.tint_index + st.rest[s[0]]);
        return;
      }
    }
    const uint32_t src = Plain<S>::Color(s, st.src_palette);
    Plain<D>::Store(d, PerChannel(st.tint, src, [&](uint32_t k, uint32_t v) { return k + st.rest[v]; }));
  }
  // A whole unscaled run of BGRX32 or RGB555 pixels, or of an 8-bit source
  // onto 8, 16, 24 or 32 bits.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires((S == D && (S == 4 || S == 2)) || S == 1)
  {
    if constexpr (S == 1 && D == 1) {
      IndexTableRun<Keyed>(d, s, n, st.tinted_index.data(), st.key);
    } else if constexpr (kTintsTable<S, D>) {
      IndexSourceSpan<D, Keyed>(d, s, n, st.tinted.data(), st.key);
    } else {
      int32_t i = 0;
#if defined(__SSE2__)
      const uint32_t rest_alpha = uint32_t(st.rest - MulTable) / 256;
      if constexpr (S == 4) {
        i = KeyedTintSpan32(d, s, n, st.tint, rest_alpha, Keyed ? st.key : kNoSourceKey);
      } else {
        i = Rgb555TintAvx2(d, s, n, st.tint, rest_alpha, Keyed, st.key);
        if constexpr (Keyed) i += KeyedTintSpan555(d + 2 * i, s + 2 * i, n - i, st.tint, rest_alpha, st.key);
        else i += TintSpan555(d + 2 * i, s + 2 * i, n - i, st.tint, rest_alpha);
      }
#endif
      for (; i < n; ++i) Pixel(st, d + S * i, s + S * i);
    }
  }
};

template <int S, int D>
struct BlendAlpha : ConstAlphaRow<S, D, false> {};
template <int S, int D>
struct BlendAlphaKey : ConstAlphaRow<S, D, true> {};
template <int S, int D>
struct BlendTint : TintRow<S, D, false> {};
template <int S, int D>
struct BlendTintKey : TintRow<S, D, true> {};

}  // namespace qelm::kernels
