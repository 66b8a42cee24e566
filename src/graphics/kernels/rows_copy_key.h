// Rows 0 to 2: BlendCopy, BlendSrcKey and BlendDstKey. Each row is a
// per-pixel operation over the source and destination depths (in bytes),
// with the per-call state it needs; both kernel families run the same rows.
#pragma once

#include "graphics/blend.h"
#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/rows_common.h"
#include "graphics/kernels/span_index_source.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

template <int S, int D>
struct BlendCopy {
  struct State {
    TranslationFor<S, D> t;
  };
  static State Prepare(const RowCall& c) { return State{TranslationFor<S, D>(c.src_palette)}; }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    if constexpr (S == 2 && D == 2) Store16(d, Load16(s));
    else if constexpr (S == 4 && D == 4) Store32(d, Load32(s));
    else WriteConverted<S, D>(st.t, d, s);
  }
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == D || S == 1)
  {
    if constexpr (S == 1 && D == 1) {
      for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(st.t.to_dst[s[i]]);
    } else if constexpr (S == 1) {
      IndexSourceSpan<D, false>(d, s, n, st.t.to_dst, 0);
    } else {
      CopySpan(d, s, n, S);
    }
  }
  static void ReverseSpan(const State&, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == D && (S == 2 || S == 4))
  {
    if constexpr (S == 4) CopySpanReversed32(d, s, n);
    else CopySpanReversed16(d, s, n);
  }
};

template <int S, int D>
struct BlendSrcKey {
  struct State {
    TranslationFor<S, D> t;
    uint32_t key;
  };
  static State Prepare(const RowCall& c) {
    return State{TranslationFor<S, D>(c.src_palette), KeyInFormat<S>(c.blend->key)};
  }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    if (!SourceEqualsKey<S>(s, st.key)) WriteConverted<S, D>(st.t, d, s);
  }
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires((S == D && (S == 2 || S == 4)) || (S == 1 && D >= 2))
  {
    if constexpr (S == 1) IndexSourceSpan<D, true>(d, s, n, st.t.to_dst, st.key);
    else if constexpr (S == 4) SrcKeySpan32(d, s, n, st.key);
    else SrcKeySpan16(d, s, n, st.key);
  }
};

template <int S, int D>
struct BlendDstKey {
  struct State {
    TranslationFor<S, D> t;
    uint32_t key;
  };
  static State Prepare(const RowCall& c) {
    return State{TranslationFor<S, D>(c.src_palette), KeyInFormat<D>(c.blend->key)};
  }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    if (!DestinationEqualsKey<D>(d, st.key)) return;
    if constexpr (S == 2 && D == 2) Store16(d, Load16(s));
    else WriteConverted<S, D>(st.t, d, s);
  }
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == D && (S == 2 || S == 4))
  {
    if constexpr (S == 4) DstKeySpan32(d, s, n, st.key);
    else DstKeySpan16(d, s, n, st.key);
  }
};

}  // namespace qelm::kernels
