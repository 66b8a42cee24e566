// The mask rows: BlendSrcAlpha, BlendSrcAlphaTint, BlendAlphaWindow and
// BlendAlphaThreshold with each source pixel's weight taken from the mask
// plane. The source is read plain, so 8-bit sources are drawn too; 24-bit
// and 32-bit sources onto a 32-bit destination write its alpha byte.
#pragma once

#include "graphics/kernels/rows_alpha.h"
#include "graphics/kernels/span_alpha_across_depths.h"
#include "graphics/kernels/span_mask_bgr_depths.h"
#include "graphics/kernels/span_src_alpha_555.h"

namespace qelm::kernels {

template <int S, int D>
inline constexpr bool kMaskWritesAlpha = S >= 3 && D == 4;

template <int S, int D>
struct MaskSrcAlpha {
  using State = WeightState;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s, uint8_t m) {
    SrcAlphaPixel<Plain<S>, D, kMaskWritesAlpha<S, D>>(st, d, s, m);
  }
  // A whole unscaled run of RGB555, BGR24 or BGRA32 pixels (the over
  // composite) with its mask bytes, of RGB555 onto BGR24 / BGRX32 and
  // back, or between BGR24 and 32 bits.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n)
    requires((S == D && S >= 2) || kMaskAcrossDepths<S, D> || kMaskBetweenBgr<S, D>)
  {
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (kMaskBetweenBgr<S, D>) i = MaskBetweenBgrSpan<S, D>(d, s, m, n, st.ma);
    else if constexpr (S != D) i = AcrossDepthsSpan<S, D>(d, s, m, n, uint32_t(st.ma - MulTable) / 256);
    else if constexpr (S == 2) i = MaskMix555Span<Mix555::kChannels>(d, s, m, n, uint32_t(st.ma - MulTable) / 256);
    else if constexpr (S == 3) i = MaskMix24Span(d, s, m, n, st.ma);
    else i = OverSpan32(d, s, m, 1, n, st.ma);
#endif
    for (; i < n; ++i) Pixel(st, d + D * i, s + S * i, m[i]);
  }
};

template <int S, int D>
struct MaskSrcAlphaTint {
  using State = TintState;
  static State Prepare(const RowCall& c) { return State::Of(c, S == 1 && D == 1 && !ColorMappingOn()); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s, uint8_t m) {
    SrcAlphaTintPixel<Plain<S>, D, kMaskWritesAlpha<S, D>>(st, d, s, m);
  }
  static void Span(const State& st, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) requires kMaskRun<S, D> {
    for (int32_t i = TintRun<S, D, KeyAt::kMask>(d, s, m, n, st); i < n; ++i) Pixel(st, d + D * i, s + S * i, m[i]);
  }
};

template <int S, int D>
struct MaskAlphaWindow {
  using State = WindowState;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s, uint8_t m) {
    WindowPixel<Plain<S>, D>(st, d, s, m);
  }
  static void Span(const State& st, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) requires kMaskRun<S, D> {
    for (int32_t i = WindowRun<S, D, KeyAt::kMask>(d, s, m, n, st); i < n; ++i) Pixel(st, d + D * i, s + S * i, m[i]);
  }
};

template <int S, int D>
struct MaskAlphaThreshold {
  using State = ThresholdState;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s, uint8_t m) {
    ThresholdPixel<Plain<S>, D>(st, d, s, m);
  }
  static void Span(const State& st, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) requires kMaskRun<S, D> {
    for (int32_t i = ThresholdRun<S, D, KeyAt::kMask>(d, s, m, n, st); i < n; ++i) Pixel(st, d + D * i, s + S * i, m[i]);
  }
};

}  // namespace qelm::kernels
