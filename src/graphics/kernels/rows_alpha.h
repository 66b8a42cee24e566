// Rows 7 to 12, whose weight comes from an alpha byte in the pixels:
// BlendSrcAlpha, BlendDstAlpha, BlendBothAlpha, BlendSrcAlphaTint,
// BlendAlphaWindow and BlendAlphaThreshold. The per-pixel steps of rows 7,
// 10, 11 and 12 take the weight byte as an argument, so that the mask rows
// (rows_mask.h) run them with the mask byte in its place.
#pragma once

#include "graphics/kernels/over_columns_span.h"
#include "graphics/kernels/over_span.h"
#include "graphics/kernels/rows_common.h"
#include "graphics/kernels/span_alpha_across_depths.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_index_colour_bytes.h"
#include "graphics/kernels/span_index_dst_alpha.h"
#include "graphics/kernels/span_src_alpha_555.h"

namespace qelm::kernels {

// The ramp of the threshold rows: 255 below t, falling to 0 over width w.
inline void BuildThresholdRamp(int32_t t, int32_t w, uint8_t ramp[256]) {
  for (int32_t i = 0; i < 256; ++i) {
    if (i < t) {
      ramp[i] = 255;
    } else if (w <= 0 || i >= t + w) {
      ramp[i] = 0;
    } else {
      int32_t v = (t - i) * 255 / w + 255;
      ramp[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

struct WeightState {
  const uint8_t* ma;  // M(a, .)
  const uint32_t* src_palette;
  const uint32_t* dst_palette;
  static WeightState Of(const RowCall& c) { return {MulRow(c.blend->alpha), c.src_palette, c.dst_palette}; }
};

// Row 7 with weight byte wb; Over: the composite onto a BGRA32 destination.
template <class SL, int D, bool Over>
inline void SrcAlphaPixel(const WeightState& st, uint8_t* d, const uint8_t* s, uint32_t wb) {
  const uint32_t e = st.ma[wb];
  if constexpr (Over) {
    OverComposite(d, SL::Color(s, st.src_palette), e);
  } else {
    if (e == 0) return;
    if (e == 255) return StoreUnmixed<SL, Plain<D>>(d, s, st.src_palette);
    Plain<D>::Store(d, MixColor(e, SL::Color(s, st.src_palette), Plain<D>::Color(d, st.dst_palette)));
  }
}

struct TintState {
  const uint8_t* ma;      // M(a, .)
  const uint8_t* rest_n;  // M(255 - n, .)
  uint32_t tint;          // M(n, P) of each channel of the fill colour
  uint32_t tint_index;    // M(n, index of the fill colour), index cells only
  const uint32_t* src_palette;
  const uint32_t* dst_palette;
  bool index_math;
  static TintState Of(const RowCall& c, bool index_math) {
    const uint32_t n = c.blend->amount;
    const uint32_t rgb = ColorToRgb(c.blend->color);
    TintState st{MulRow(c.blend->alpha), MulRow(255 - n),
                 PerChannel(rgb, 0, [&](uint32_t v, uint32_t) { return Mul(n, v); }), 0,
                 c.src_palette, c.dst_palette, index_math};
    if (index_math) st.tint_index = Mul(n, ColorToIndex(c.blend->color) & 255);
    return st;
  }
};

struct WindowState {
  uint32_t low, width;
  const uint32_t* src_palette;
  static WindowState Of(const RowCall& c) { return {c.blend->alpha, c.blend->amount, c.src_palette}; }
};

struct ThresholdState {
  uint8_t ramp[256];
  uint32_t low, width;  // the ramp's threshold and width
  const uint32_t* src_palette;
  const uint32_t* dst_palette;
  static ThresholdState Of(const RowCall& c) {
    ThresholdState st;
    BuildThresholdRamp(c.blend->alpha, c.blend->amount, st.ramp);
    st.low = c.blend->alpha;
    st.width = c.blend->amount;
    st.src_palette = c.src_palette;
    st.dst_palette = c.dst_palette;
    return st;
  }
};

// Rows 7, 10, 11 and 12 read a source with alpha (16, 24 or 32 bits).
template <int S>
inline constexpr bool kSourceHasAlpha = S >= 2;

template <int S, int D>
struct BlendSrcAlpha {
  static constexpr bool kFilled = kSourceHasAlpha<S>;
  using State = WeightState;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    SrcAlphaPixel<WithAlpha<S>, D, S == 4 && D == 4>(st, d, s, WithAlpha<S>::AlphaByte(s));
  }
  // A whole unscaled run: the over composite, BGRA32 onto BGR24 or
  // RGB555, or RGB555A8 onto RGB555, BGR24 or BGRX32.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires((S == 4 && D >= 2) || (S == 3 && D >= 2))
  {
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (kAlphaAcrossDepths<S, D>) i = AcrossDepthsSpan<S, D>(d, s, nullptr, n, WeightOfRow(st.ma));
    else if constexpr (D == 4) i = OverSpan32(d, s, s + 3, 4, n, st.ma);
    else if constexpr (D == 3) i = SrcAlphaBgrSpan(d, s, n, st.ma);
    else if constexpr (S == 4) i = SrcAlphaBgraTo555Span(d, s, n, uint32_t(st.ma - MulTable) / 256);
    else i = SrcAlpha555Span<Mix555::kChannels>(d, s, n, uint32_t(st.ma - MulTable) / 256);
#endif
    for (; i < n; ++i) Pixel(st, d + D * i, s + S * i);
  }
  // A scaled run of BGRA32 onto BGRA32: n source pixels at row + cols[i],
  // the over composite reading them in place.
  static void ColumnsSpan(const State& st, uint8_t* d, const uint8_t* row, const int32_t* cols, int32_t n)
    requires(S == 4 && D == 4)
  {
    int32_t i = 0;
#if defined(__SSE2__)
    i = OverColumns32(d, row, cols, n, st.ma);
#endif
    for (; i < n; ++i) Pixel(st, d + D * i, row + cols[i]);
  }
};

template <int S, int D>
struct BlendDstAlpha {
  static constexpr bool kFilled = D >= 2;
  using State = WeightState;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    using DL = WithAlpha<D>;
    const uint32_t e = st.ma[DL::AlphaByte(d)];
    if (e == 255) return;
    if (e == 0) return StoreUnmixed<Plain<S>, DL>(d, s, st.src_palette);
    DL::Store(d, MixColor(e, DL::Color(d, st.dst_palette), Plain<S>::Color(s, st.src_palette)));
  }
  // A whole run; from an 8-bit source onto BGRA32 by the source's colours
  // (IndexUnderBgra32), onto RGB555A8 and P8A8 through colour buffers
  // (IndexUnderDstAlpha), the pixels whose weight keeps them left as they
  // are.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(kDstAlphaRun<S, D> || (S == 1 && D >= 2))
  {
    if constexpr (S == 1 && D == 4) {
      IndexUnderBgra32(d, s, n, WeightOfRow(st.ma), st.src_palette);
    } else if constexpr (S == 1) {
      constexpr DstForm kForm = D == 3 ? DstForm::kRgb555A8 : DstForm::kP8A8;
      if (kForm == DstForm::kP8A8 && !st.dst_palette) {
        for (int32_t i = 0; i < n; ++i) Pixel(st, d + D * i, s + i);
        return;
      }
      IndexUnderDstAlpha<kForm>(d, s, n, WeightOfRow(st.ma), st.src_palette, st.dst_palette);
    } else {
      for (int32_t i = DstAlphaRun<S, D>(d, s, n, st); i < n; ++i) Pixel(st, d + D * i, s + S * i);
    }
  }
};

template <int S, int D>
struct BlendBothAlpha {
  static constexpr bool kFilled = S >= 2 && D >= 2;
  using State = WeightState;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    using SL = WithAlpha<S>;
    using DL = WithAlpha<D>;
    const uint32_t w = AlphaOverTable[DL::AlphaByte(d) * 256u + (255u - SL::AlphaByte(s))];
    if (w == 255) return;
    if (w == 0) return StoreUnmixed<SL, DL>(d, s, st.src_palette);
    DL::Store(d, MixColor(w, DL::Color(d, st.dst_palette), SL::Color(s, st.src_palette)));
  }
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n) requires kBothAlphaRun<S, D> {
    for (int32_t i = BothAlphaRun<S, D>(d, s, n); i < n; ++i) Pixel(st, d + D * i, s + S * i);
  }
};

// Rows 10, 11 and 12 as steps that the rows with the source's alpha as the
// weight byte (below) and the mask rows (rows_mask.h) both take: the state,
// the per-pixel step of a weight byte wb and the whole-run span with the
// key at K. index_cell: the cell whose tint may work on palette indices;
// AlphaUnion: a BGRA32 destination's alpha byte grows with the cover.

// Row 10: the tinted source mixed by the weight st.ma[wb].
struct TintStep {
  using State = TintState;
  static State Prepare(const RowCall& c, bool index_cell) { return State::Of(c, index_cell && !ColorMappingOn()); }
  template <class SL, int D, bool AlphaUnion>
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s, uint32_t wb) {
    const uint32_t e = st.ma[wb];
    if (e == 0) return;
    if constexpr (D == 1 && SL::kIndex) {
      if (st.index_math) {
        const uint32_t ti = st.tint_index + st.rest_n[s[0]];
        d[0] = static_cast<uint8_t>(e == 255 ? ti : Mul(e, ti) + Mul(255 - e, d[0]));
        return;
      }
    }
    const uint32_t t = PerChannel(st.tint, SL::Color(s, st.src_palette),
                                  [&](uint32_t k, uint32_t v) { return k + st.rest_n[v]; });
    if (e == 255) {
      Plain<D>::Store(d, t);
      if constexpr (AlphaUnion) d[3] = 255;
      return;
    }
    Plain<D>::Store(d, MixColor(e, t, Plain<D>::Color(d, st.dst_palette)));
    if constexpr (AlphaUnion) d[3] = UnionAlpha(d[3], e);
  }
  static bool Draws(const State& st, uint32_t wb) { return st.ma[wb] != 0; }
  template <int S, int D, KeyAt K, bool AlphaUnion = (D == 4)>
  static int32_t Run(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const State& st) {
    return TintRun<S, D, K, AlphaUnion>(d, s, m, n, st);
  }
};

// Row 11: the source is copied where low <= wb <= low + width.
struct WindowStep {
  using State = WindowState;
  static State Prepare(const RowCall& c, bool) { return State::Of(c); }
  template <class SL, int D, bool>
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s, uint32_t wb) {
    if (wb - st.low <= st.width) StoreUnmixed<SL, Plain<D>>(d, s, st.src_palette);
  }
  static bool Draws(const State& st, uint32_t wb) { return wb - st.low <= st.width; }
  template <int S, int D, KeyAt K, bool = true>
  static int32_t Run(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const State& st) {
    return WindowRun<S, D, K>(d, s, m, n, st);
  }
};

// Row 12: the weight st.ramp[wb].
struct ThresholdStep {
  using State = ThresholdState;
  static State Prepare(const RowCall& c, bool) { return State::Of(c); }
  template <class SL, int D, bool>
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s, uint32_t wb) {
    const uint32_t w = st.ramp[wb];
    if (w == 0) return;
    if (w == 255) return StoreUnmixed<SL, Plain<D>>(d, s, st.src_palette);
    Plain<D>::Store(d, MixColor(w, SL::Color(s, st.src_palette), Plain<D>::Color(d, st.dst_palette)));
  }
  static bool Draws(const State& st, uint32_t wb) { return st.ramp[wb] != 0; }
  template <int S, int D, KeyAt K, bool = true>
  static int32_t Run(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const State& st) {
    return ThresholdRun<S, D, K>(d, s, m, n, st);
  }
};

// A row of Step weighted by the source's alpha byte.
template <class Step, int S, int D>
struct SourceAlphaStepRow {
  static constexpr bool kFilled = kSourceHasAlpha<S>;
  using State = typename Step::State;
  static State Prepare(const RowCall& c) { return Step::Prepare(c, S == 2 && D == 1); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    Step::template Pixel<WithAlpha<S>, D, S == 4 && D == 4>(st, d, s, WithAlpha<S>::AlphaByte(s));
  }
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n) requires kSrcKeyRun<S, D> {
    for (int32_t i = Step::template Run<S, D, KeyAt::kSource>(d, s, nullptr, n, st); i < n; ++i) {
      Pixel(st, d + D * i, s + S * i);
    }
  }
};

template <int S, int D>
struct BlendSrcAlphaTint : SourceAlphaStepRow<TintStep, S, D> {};
template <int S, int D>
struct BlendAlphaWindow : SourceAlphaStepRow<WindowStep, S, D> {};
template <int S, int D>
struct BlendAlphaThreshold : SourceAlphaStepRow<ThresholdStep, S, D> {};

}  // namespace qelm::kernels
