// Rows 13 to 21: add, subtract, multiply, and, or, xor, screen, lighten and
// darken. Each is one function f(s, d) of a source and a destination channel
// under the constant alpha, applied to the colour channels (and to the
// fourth byte from a 32-bit source onto a 32-bit destination).
#pragma once

#include <algorithm>
#include <cstring>

#include "graphics/kernels/rows_common.h"
#include "graphics/kernels/span_arith.h"
#include "graphics/kernels/span_index_colour_bytes.h"
#include "graphics/kernels/span_index_pages.h"
#include "graphics/kernels/span_index_source.h"
#include "graphics/kernels/span_rgb555.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The per-channel functions; w is the alpha's weight pair.
struct AddOp {
  static constexpr ArithLane kLane = ArithLane::kAdd;
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return ClampTable[int(d + w.w[s])]; }
#if defined(__SSE2__)
  static __m128i Lanes(const LaneWeight& w, __m128i s, __m128i d) {
    return _mm_add_epi16(d, MulLanes(w.w, s));
  }
  static __m128i Bytes(__m128i s, __m128i d) { return _mm_adds_epu8(d, s); }
  static constexpr uint8_t kIdentityByte = 0;
#endif
};
struct SubOp {
  static constexpr ArithLane kLane = ArithLane::kSub;
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return ClampTable[int(d) - int(w.w[s])]; }
#if defined(__SSE2__)
  static __m128i Lanes(const LaneWeight& w, __m128i s, __m128i d) {
    return _mm_subs_epu16(d, MulLanes(w.w, s));
  }
  static __m128i Bytes(__m128i s, __m128i d) { return _mm_subs_epu8(d, s); }
  static constexpr uint8_t kIdentityByte = 0;
#endif
};
// The ops whose result is a function g(s, d) of the two channels mixed
// with the destination by the alpha: M(a, g) + M(255 - a, d). G gives g of
// channels (Of) and of 16-bit lanes (Lanes); where g also works on whole
// bytes it gives that form (Bytes), and where an index cell writes only
// when the source wins, that test (WritesIndex).
template <ArithLane kL, class G>
struct MixedOp : G {
  static constexpr ArithLane kLane = kL;
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return w(G::Of(s, d), d); }
#if defined(__SSE2__)
  static __m128i Lanes(const LaneWeight& w, __m128i s, __m128i d) { return w.Mix(G::Lanes(s, d), d); }
#endif
};

struct MultiplyOf {
  static uint32_t Of(uint32_t s, uint32_t d) { return Mul(s, d); }
#if defined(__SSE2__)
  static __m128i Lanes(__m128i s, __m128i d) { return MulLanes(s, d); }
#endif
};
struct AndOf {
  static uint32_t Of(uint32_t s, uint32_t d) { return s & d; }
#if defined(__SSE2__)
  static __m128i Lanes(__m128i s, __m128i d) { return _mm_and_si128(s, d); }
  static __m128i Bytes(__m128i s, __m128i d) { return _mm_and_si128(s, d); }
  static constexpr uint8_t kIdentityByte = 0xFF;
#endif
};
struct OrOf {
  static uint32_t Of(uint32_t s, uint32_t d) { return s | d; }
#if defined(__SSE2__)
  static __m128i Lanes(__m128i s, __m128i d) { return _mm_or_si128(s, d); }
  static __m128i Bytes(__m128i s, __m128i d) { return _mm_or_si128(s, d); }
  static constexpr uint8_t kIdentityByte = 0;
#endif
};
struct XorOf {
  static uint32_t Of(uint32_t s, uint32_t d) { return s ^ d; }
#if defined(__SSE2__)
  static __m128i Lanes(__m128i s, __m128i d) { return _mm_xor_si128(s, d); }
  static __m128i Bytes(__m128i s, __m128i d) { return _mm_xor_si128(s, d); }
  static constexpr uint8_t kIdentityByte = 0;
#endif
};
struct ScreenOf {
  static uint32_t Of(uint32_t s, uint32_t d) { return 255 - Mul(255 - d, 255 - s); }
#if defined(__SSE2__)
  static __m128i Lanes(__m128i s, __m128i d) {
    const __m128i full = _mm_set1_epi16(255);
    return _mm_sub_epi16(full, MulLanes(_mm_sub_epi16(full, d), _mm_sub_epi16(full, s)));
  }
#endif
};
// Lighten and darken on indices write only where the source index wins.
struct LightenOf {
  static uint32_t Of(uint32_t s, uint32_t d) { return std::max(s, d); }
  static bool WritesIndex(uint32_t s, uint32_t d) { return s > d; }
#if defined(__SSE2__)
  static __m128i Lanes(__m128i s, __m128i d) { return _mm_max_epi16(s, d); }
  static __m128i Bytes(__m128i s, __m128i d) { return _mm_max_epu8(s, d); }
  static constexpr uint8_t kIdentityByte = 0;
#endif
};
struct DarkenOf {
  static uint32_t Of(uint32_t s, uint32_t d) { return std::min(s, d); }
  static bool WritesIndex(uint32_t s, uint32_t d) { return s < d; }
#if defined(__SSE2__)
  static __m128i Lanes(__m128i s, __m128i d) { return _mm_min_epi16(s, d); }
  static __m128i Bytes(__m128i s, __m128i d) { return _mm_min_epu8(s, d); }
  static constexpr uint8_t kIdentityByte = 0xFF;
#endif
};

using MultiplyOp = MixedOp<ArithLane::kMultiply, MultiplyOf>;
using AndOp = MixedOp<ArithLane::kAnd, AndOf>;
using OrOp = MixedOp<ArithLane::kOr, OrOf>;
using XorOp = MixedOp<ArithLane::kXor, XorOf>;
using ScreenOp = MixedOp<ArithLane::kScreen, ScreenOf>;
using LightenOp = MixedOp<ArithLane::kLighten, LightenOf>;
using DarkenOp = MixedOp<ArithLane::kDarken, DarkenOf>;

#if defined(__SSE2__)
// Ops whose bare form (alpha 255: M(255, x) = x, M(0, x) = 0) works on whole
// bytes without widening; kIdentityByte is the source byte under which the
// bare form gives the destination byte as it is.
template <class Op>
concept HasBareBytes = requires(__m128i v) {
  Op::Bytes(v, v);
  Op::kIdentityByte;
};

// Op on sixteen bytes at alpha 255 for the ops with a bare byte form: the
// kept bytes of the source become the identity byte, so that the op itself
// leaves the destination's bytes there as they are.
template <class Op>
struct BareOpVector {
  __m128i keep, kept;
  explicit BareOpVector(__m128i keep_bytes)
      : keep(keep_bytes), kept(_mm_and_si128(keep_bytes, _mm_set1_epi8(static_cast<char>(Op::kIdentityByte)))) {}
  __m128i operator()(__m128i x, __m128i y) const { return Op::Bytes(_mm_or_si128(_mm_andnot_si128(keep, x), kept), y); }
};

// Op on sixteen bytes widened to 16-bit lanes (results above 255
// saturate), the bytes that keep selects left as they are.
template <class Op>
struct WidenedOpVector {
  LaneWeight w;
  __m128i keep;
  WidenedOpVector(uint32_t alpha, __m128i keep_bytes) : w(alpha), keep(keep_bytes) {}
  __m128i operator()(__m128i x, __m128i y) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Op::Lanes(w, _mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i hi = Op::Lanes(w, _mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    return _mm_or_si128(_mm_andnot_si128(keep, _mm_packus_epi16(lo, hi)), _mm_and_si128(keep, y));
  }
};

// f(op on sixteen bytes) for Op at the alpha, keeping the bytes keep selects.
template <class Op, class F>
inline int32_t WithOpVector(uint32_t alpha, __m128i keep, F f) {
  if constexpr (HasBareBytes<Op>) {
    if (alpha == 255) return f(BareOpVector<Op>(keep));
  }
  return f(WidenedOpVector<Op>(alpha, keep));
}

// Op over `bytes` bytes of equal-depth rows; `keep` selects bytes that keep
// the destination's value (none, or the fourth byte of each 32-bit pixel).
// AVX2 where the processor has it, then SSE2. Returns the bytes done.
template <class Op>
inline int32_t OpBytes(uint8_t* d, const uint8_t* s, int32_t bytes, uint32_t alpha, __m128i keep) {
  if (JustAhead(d, s)) return 0;
  const int32_t i = ArithBytesAvx2(d, s, bytes, Op::kLane, alpha, _mm_movemask_epi8(keep) != 0);
  return i + WithOpVector<Op>(alpha, keep, [&](const auto& op) {
           return WholeByteLanes(d + i, s + i, bytes - i, op, _mm_setzero_si128());
         });
}

// Op between the palette colours of n indices and a BGRX32 run (the
// fourth byte kept), four pixels a step, each index's colour combined in
// the register it is looked up into. Returns the pixels done.
template <class Op>
inline int32_t IndexOpLanes(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, uint32_t alpha) {
  return WithOpVector<Op>(alpha, FourthBytes(), [&](const auto& op) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
      __m128i* p = reinterpret_cast<__m128i*>(d + 4 * i);
      _mm_storeu_si128(p, op(LookUp4(palette, Load32(s + i)), _mm_loadu_si128(p)));
    }
    return i;
  });
}
#endif

template <class Op>
constexpr bool kWritesSomeIndices = requires(uint32_t v) { Op::WritesIndex(v, v); };

template <class Op>
inline bool WritesIndex(uint32_t s, uint32_t d) {
  if constexpr (requires { Op::WritesIndex(s, d); }) return Op::WritesIndex(s, d);
  else return true;
}

template <class Op, int S, int D>
struct ArithmeticRow {
  struct State {
    uint32_t alpha;
    ConstWeight w;
    const uint32_t* src_palette;
    const uint32_t* dst_palette;
    bool index_math;
  };
  static State Prepare(const RowCall& c) {
    return State{c.blend->alpha, ConstWeight(c.blend->alpha), c.src_palette, c.dst_palette,
                 IndexArithmetic<S, D>()};
  }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    auto f = [&](uint32_t x, uint32_t y) { return Op::F(st.w, x, y); };
    if constexpr (S == 1 && D == 1) {
      if (st.index_math) {
        if (WritesIndex<Op>(s[0], d[0])) d[0] = static_cast<uint8_t>(f(s[0], d[0]));
        return;
      }
    }
    if constexpr (S == 4 && D == 4) {
      Store32(d, PerByte(Load32(s), Load32(d), f));
    } else {
      Plain<D>::Store(d, PerChannel(Plain<S>::Color(s, st.src_palette), Plain<D>::Color(d, st.dst_palette), f));
    }
  }
  // A whole unscaled run of 32-bit pixels (all four bytes combined), of
  // RGB555 pixels, or of an 8-bit source.
  static void Span(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires((S == D && (S == 4 || S == 2)) || S == 1)
  {
    if constexpr (S == 1 && D == 1) {
      const int32_t i = IndexPageRun<kWritesSomeIndices<Op>>(
          d, s, n, st.src_palette, st.dst_palette, !st.index_math,
          [&](uint8_t* x, const uint8_t* y, int32_t bytes) { OpRun(st, x, y, bytes); },
          [&](uint32_t si, uint32_t di) { return st.index_math && !WritesIndex<Op>(si, di); });
      for (int32_t j = i; j < n; ++j) Pixel(st, d + j, s + j);
    } else if constexpr (S == 1 && D == 2) {
      // The RGB555 words widened to colour bytes, combined with the
      // indices' colours byte by byte and put back.
      ThroughColourBytes<DstForm::kRgb555, 4>(
          d, n, nullptr,
          [&](int32_t j, uint8_t* colours, int32_t k) {
            alignas(64) uint8_t src[kColourBytesChunk * 4 + kColourBytesSlack];
            LayOutColours<4>(src, s + j, k, st.src_palette);
            OpRun(st, colours, src, 4 * k);
          },
          KeepsNone{});
    } else if constexpr (S == 1) {
      IndexRun(st, d, s, n);
    } else {
      int32_t i = 0;
#if defined(__SSE2__)
      if constexpr (S == 4) {
        // All four bytes combined alike: the run is one of bytes.
        OpRun(st, d, s, 4 * n);
        return;
      } else {
        const LaneWeight w(st.alpha);
        i = Rgb555OpAvx2(d, s, n, Op::kLane, st.alpha);
        i += Rgb555Lanes16(d + 2 * i, s + 2 * i, n - i, [&](__m128i x, __m128i y) { return Op::Lanes(w, x, y); });
      }
#endif
      for (; i < n; ++i) Pixel(st, d + S * i, s + S * i);
    }
  }
  // Every byte of y combined into x, all bytes alike (the indices of an
  // 8-bit page, or their colours' bytes).
  static void OpRun(const State& st, uint8_t* x, const uint8_t* y, int32_t bytes) {
    int32_t b = 0;
#if defined(__SSE2__)
    b = OpBytes<Op>(x, y, bytes, st.alpha, _mm_setzero_si128());
#endif
    for (; b < bytes; ++b) x[b] = static_cast<uint8_t>(Op::F(st.w, y[b], x[b]));
  }
  // With AVX2 (and onto BGRX32 with SSE2) each index's colour is combined
  // straight from the register it is looked up into. Otherwise (and for
  // the last pixels) the indices'
  // colours are laid out a chunk at a time as pixels of D bytes
  // by the 8-bit source copy span (whole vectors stored, so the loads that
  // follow take them straight from the stores), then combined byte by byte
  // with the destination's colour bytes (a 32-bit pixel's fourth byte
  // kept): each colour byte is one channel.
  static void IndexRun(const State& st, uint8_t* d, const uint8_t* s, int32_t n)
    requires(S == 1 && D >= 3)
  {
    constexpr int32_t kChunk = 64;
    alignas(32) uint8_t colours[kChunk * D] = {};
    int32_t j = ArithIndexAvx2(d, s, n, st.src_palette, D, Op::kLane, st.alpha);
#if defined(__SSE2__)
    if constexpr (D == 4) j += IndexOpLanes<Op>(d + 4 * j, s + j, n - j, st.src_palette, st.alpha);
#endif
    for (; j < n; j += kChunk) {
      const int32_t k = std::min(kChunk, n - j);
      IndexSourceSpan<D, false>(colours, s + j, k, st.src_palette, 0);
      uint8_t* dj = d + D * j;
      int32_t b = 0;
#if defined(__SSE2__)
      b = OpBytes<Op>(dj, colours, D * k, st.alpha, D == 4 ? FourthBytes() : _mm_setzero_si128());
#endif
      for (; b < D * k; ++b)
        if (D == 3 || b % 4 != 3) dj[b] = static_cast<uint8_t>(Op::F(st.w, colours[b], dj[b]));
    }
  }
};

template <int S, int D>
struct BlendAdd : ArithmeticRow<AddOp, S, D> {};
template <int S, int D>
struct BlendSub : ArithmeticRow<SubOp, S, D> {};
template <int S, int D>
struct BlendMultiply : ArithmeticRow<MultiplyOp, S, D> {};
template <int S, int D>
struct BlendAnd : ArithmeticRow<AndOp, S, D> {};
template <int S, int D>
struct BlendOr : ArithmeticRow<OrOp, S, D> {};
template <int S, int D>
struct BlendXor : ArithmeticRow<XorOp, S, D> {};
template <int S, int D>
struct BlendScreen : ArithmeticRow<ScreenOp, S, D> {};
template <int S, int D>
struct BlendLighten : ArithmeticRow<LightenOp, S, D> {};
template <int S, int D>
struct BlendDarken : ArithmeticRow<DarkenOp, S, D> {};

}  // namespace qelm::kernels
