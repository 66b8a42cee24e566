// Rows 0 to 2: BlendCopy, BlendSrcKey and BlendDstKey. Each row is a
// per-pixel operation over the source and destination depths (in bytes),
// with the per-call state it needs; both kernel families run the same rows.
#pragma once

#include <cstring>

#include "graphics/blend.h"
#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/rows_common.h"
#include "graphics/kernels/span_index_source.h"
#include "graphics/kernels/span_key_runs.h"
#include "graphics/kernels/span_key_select.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The key rule of the rows' whole runs onto pixels of B bytes: a source
// pixel is compared without bit 15 or its fourth byte, a 16-bit destination
// as its whole word; a drawn 16-bit source loses bit 15 and a 32-bit
// destination keeps its fourth byte.
template <int B, bool kDstKey>
constexpr KeyRule RowKeyRule() {
  if constexpr (B == 2) return kDstKey ? KeyRule{0xFFFF, 0xFFFF, 0, 0} : KeyRule{0x7FFF, 0x7FFF, 0, 0};
  else return KeyRule{0xFFFFFF, 0xFFFFFF, B == 4 ? 0xFF000000u : 0, 0};
}

// A key row's whole run from S-byte onto D-byte pixels: the vector loop,
// then the rest pixel by pixel (kReversed: d the first pixel written, the
// walk going left).
template <class R, int S, int D, bool kDstKey, bool kReversed>
inline void KeyRowRun(const typename R::State& st, uint8_t* d, const uint8_t* s, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  i = KeyRunSpan<S, D, kDstKey, kReversed>(d, s, n, st.key, RowKeyRule<D, kDstKey>());
#endif
  for (; i < n; ++i) R::Pixel(st, kReversed ? d - D * i : d + D * i, s + S * i);
}

// A key row's whole run from 8-bit onto 8-bit pixels: the indices copied as
// they are (whole vectors where color_mapping is off), or through the
// translation where it is on.
template <bool kDstKey>
inline void IndexKeyRun8(const PaletteTranslation<1>& t, uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  if (!ColorMappingOn()) {
    KeySelectSpan<1, kDstKey>(d, s, n, key);
    return;
  }
  for (int32_t i = 0; i < n; ++i)
    if (kDstKey ? d[i] == key : s[i] != key) d[i] = static_cast<uint8_t>(t.to_dst[s[i]]);
}

// A run whose destination lies just ahead of its source on the same row
// (closer than `reach` bytes) takes the pixel walk, whose order lets each
// pixel see the ones written before it: a vector span reads a whole
// register, and a move the whole run, before writing. False for other runs.
template <class R, int B>
inline bool PixelWalkIfJustAhead(const typename R::State& st, uint8_t* d, const uint8_t* s, int32_t n,
                                 uintptr_t reach) {
  if (!AheadWithin(d, s, reach)) return false;
  for (int32_t i = 0; i < n; ++i) R::Pixel(st, d + B * i, s + B * i);
  return true;
}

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
      // Without color_mapping the translation keeps every index: a move,
      // where it gives the bytes of the forward loop (no destination just
      // ahead of its source).
      if (!ColorMappingOn() && (d <= s || d >= s + n)) {
        std::memmove(d, s, size_t(n));
        return;
      }
      for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(st.t.to_dst[s[i]]);
    } else if constexpr (S == 1) {
      IndexSourceSpan<D, false>(d, s, n, st.t.to_dst, 0);
    } else if (!PixelWalkIfJustAhead<BlendCopy, S>(st, d, s, n, uintptr_t(n) * S)) {
      CopySpan(d, s, n, S);
    }
  }
  static void ReverseSpan(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == D && S >= 2)
  {
    int32_t i = 0;
#if defined(__SSE2__)
    i = CopyReversedSpan<S>(d, s, n);
#endif
    for (; i < n; ++i) Pixel(st, d - S * i, s + S * i);
  }
};

// The state of a key row: the translation from S-byte to D-byte pixels and
// the key in the format of the side it is compared on (KB bytes).
template <int S, int D, int KB>
struct KeyState {
  TranslationFor<S, D> t;
  uint32_t key;
  static KeyState Of(const RowCall& c) {
    return KeyState{TranslationFor<S, D>(c.src_palette), KeyInFormat<KB>(c.blend->key)};
  }
};

template <int S, int D>
struct BlendSrcKey {
  using State = KeyState<S, D, S>;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    if (!SourceEqualsKey<S>(s, st.key)) WriteConverted<S, D>(st.t, d, s);
  }
  // Whole runs between equal depths, between 24 and 32 bits, and from
  // 8-bit sources onto 16 bits or more.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == D || (S >= 3 && D >= 3) || (S == 1 && D >= 2))
  {
    if constexpr (S == 1 && D == 1) IndexKeyRun8<false>(st.t, d, s, n, st.key);
    else if constexpr (S == 1) IndexSourceSpan<D, true>(d, s, n, st.t.to_dst, st.key);
    else if constexpr (S >= 3 && (S != 4 || D != 4)) KeyRowRun<BlendSrcKey, S, D, false, false>(st, d, s, n);
    else if (PixelWalkIfJustAhead<BlendSrcKey, S>(st, d, s, n, 32)) return;
    else if constexpr (S == 4) SrcKeySpan32(d, s, n, st.key);
    else SrcKeySpan16(d, s, n, st.key);
  }
  static void ReverseSpan(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == D && S >= 2)
  {
    KeyRowRun<BlendSrcKey, S, S, false, true>(st, d, s, n);
  }
  static bool RectSpan(const State& st, uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t w, int32_t h)
    requires(S == 3 && D == 3)
  {
    return KeyRectBgrBytesSpan<false>(d, dp, s, sp, w, h, st.key);
  }
};

template <int S, int D>
struct BlendDstKey {
  using State = KeyState<S, D, D>;
  static State Prepare(const RowCall& c) { return State::Of(c); }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    if (!DestinationEqualsKey<D>(d, st.key)) return;
    if constexpr (S == 2 && D == 2) Store16(d, Load16(s));
    else WriteConverted<S, D>(st.t, d, s);
  }
  // Whole runs between equal depths, between 24 and 32 bits, and from
  // 8-bit sources onto 16 bits or more.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == D || (S >= 3 && D >= 3) || (S == 1 && D >= 2))
  {
    if constexpr (S == 1 && D == 1) IndexKeyRun8<true>(st.t, d, s, n, st.key);
    else if constexpr (S == 1) IndexDstKeySpan<D>(d, s, n, st.t.to_dst, st.key);
    else if constexpr (S >= 3 && (S != 4 || D != 4)) KeyRowRun<BlendDstKey, S, D, true, false>(st, d, s, n);
    else if (PixelWalkIfJustAhead<BlendDstKey, S>(st, d, s, n, 32)) return;
    else if constexpr (S == 4) DstKeySpan32(d, s, n, st.key);
    else DstKeySpan16(d, s, n, st.key);
  }
  static void ReverseSpan(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == D && S >= 2)
  {
    KeyRowRun<BlendDstKey, S, S, true, true>(st, d, s, n);
  }
  static bool RectSpan(const State& st, uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t w, int32_t h)
    requires(S == 3 && D == 3)
  {
    return KeyRectBgrBytesSpan<true>(d, dp, s, sp, w, h, st.key);
  }
};

}  // namespace qelm::kernels
