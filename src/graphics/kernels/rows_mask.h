// The mask rows: BlendSrcAlpha, BlendSrcAlphaTint, BlendAlphaWindow and
// BlendAlphaThreshold with each source pixel's weight taken from the mask
// plane. The source is read plain, so 8-bit sources are drawn too; 24-bit
// and 32-bit sources onto a 32-bit destination write its alpha byte.
#pragma once

#include "graphics/kernels/rows_alpha.h"
#include "graphics/kernels/span_alpha_across_depths.h"
#include "graphics/kernels/span_index_as_pixels.h"
#include "graphics/kernels/span_index_colour_bytes.h"
#include "graphics/kernels/span_index_const_alpha.h"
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
  // back, between BGR24 and 32 bits, or of an 8-bit source onto 16 bits
  // or more.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n)
    requires((S == D && S >= 2) || kMaskAcrossDepths<S, D> || kMaskBetweenBgr<S, D> || (S == 1 && D >= 2))
  {
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (S == 1) {
      i = IndexWeightedRun<D>(d, s, n, st.src_palette, uint32_t(st.ma - MulTable) / 256,
                              [&](int32_t j, uint32_t) { return m[j]; });
    } else if constexpr (kMaskBetweenBgr<S, D>) i = MaskBetweenBgrSpan<S, D>(d, s, m, n, st.ma);
    else if constexpr (S != D) i = AcrossDepthsSpan<S, D>(d, s, m, n, uint32_t(st.ma - MulTable) / 256);
    else if constexpr (S == 2) i = MaskMix555Span<Mix555::kChannels>(d, s, m, n, uint32_t(st.ma - MulTable) / 256);
    else if constexpr (S == 3) i = MaskMix24Span(d, s, m, n, st.ma);
    else i = OverSpan32(d, s, m, 1, n, st.ma);
#endif
    for (; i < n; ++i) Pixel(st, d + D * i, s + S * i, m[i]);
  }
};

// A row of Step (rows_alpha.h) weighted by the mask byte.
template <class Step, int S, int D>
struct MaskStepRow {
  using State = typename Step::State;
  static State Prepare(const RowCall& c) { return Step::Prepare(c, S == 1 && D == 1); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s, uint8_t m) {
    Step::template Pixel<Plain<S>, D, kMaskWritesAlpha<S, D>>(st, d, s, m);
  }
  // A whole run; an 8-bit source drawn as BGR24 by the BGR24 form that
  // keeps a 32-bit destination's fourth byte, onto RGB555 with the words
  // widened to BGRX32 (ThroughColourBytes), the pixels the mask byte leaves
  // kept as they are.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n)
    requires(kMaskRun<S, D> || (S == 1 && D >= 2))
  {
    if constexpr (S == 1 && D == 2) {
      ThroughColourBytes<DstForm::kRgb555, 4>(
          d, n, nullptr,
          [&](int32_t j, uint8_t* colours, int32_t k) {
            alignas(64) uint8_t src[kColourBytesChunk * 3 + kColourBytesSlack];
            LayOutColours<3>(src, s + j, k, st.src_palette);
            for (int32_t i = Step::template Run<3, 4, KeyAt::kMask, false>(colours, src, m + j, k, st); i < k; ++i)
              Step::template Pixel<Plain<3>, 4, false>(st, colours + 4 * i, src + 3 * i, m[j + i]);
          },
          [&](int32_t i) { return !Step::Draws(st, m[i]); });
    } else if constexpr (S == 1) {
      IndexColoursAsBgr(s, n, st.src_palette, [&](int32_t j, const uint8_t* c, int32_t k) {
        for (int32_t i = Step::template Run<3, D, KeyAt::kMask, false>(d + D * j, c, m + j, k, st); i < k; ++i)
          Pixel(st, d + D * (j + i), s + j + i, m[j + i]);
      });
    } else {
      for (int32_t i = Step::template Run<S, D, KeyAt::kMask>(d, s, m, n, st); i < n; ++i) {
        Pixel(st, d + D * i, s + S * i, m[i]);
      }
    }
  }
};

template <int S, int D>
struct MaskSrcAlphaTint : MaskStepRow<TintStep, S, D> {};
template <int S, int D>
struct MaskAlphaWindow : MaskStepRow<WindowStep, S, D> {};
template <int S, int D>
struct MaskAlphaThreshold : MaskStepRow<ThresholdStep, S, D> {};

}  // namespace qelm::kernels
