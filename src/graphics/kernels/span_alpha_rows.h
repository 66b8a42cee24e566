// Whole-run forms of the rows whose weight is a byte per pixel, apart from
// the source alpha composite: destination alpha, both alphas, source alpha
// with tint, alpha window and threshold, with the weight from the pixels'
// alpha bytes or from a mask plane. They give the bytes of the per-pixel
// operations, four pixels at a time (eight RGB555 words) with SSE2, twice
// that with AVX2 where the processor has it, and both alphas also with
// AVX-512 (both_alpha_weight.h).
//
// Every span works with the source's weight w of each pixel: the colour
// becomes M(w, S) + M(255 - w, D) channel by channel, which is S at w = 255
// and D at w = 0, so the shortcuts of the per-pixel rows need no separate
// path for correctness; a group whose weights are all 0 is skipped and one
// whose weights are all 255 is copied without mixing, for speed.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/kernels/both_alpha_weight.h"
#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/lookup_tables.h"

namespace qelm::kernels {

// How a pixel's weight follows from its key byte (the source alpha, the
// destination alpha or the mask byte):
//   kMulAlpha   M(alpha, key)
//   kRamp       the threshold ramp of (low, width) at key, computed in lanes
//               (RampArgs)
//   kWindow     255 where low <= key <= low + width, else 0
//   kBothAlpha  AlphaOverTable[destination alpha][255 - source alpha]
// With the destination alpha as key, and with kBothAlpha, the weight is the
// destination's and the source weighs 255 minus it.
enum class Weigh : uint8_t { kMulAlpha, kRamp, kWindow, kBothAlpha };
enum class KeyAt : uint8_t { kSource, kDest, kMask };
// What becomes of a 32-bit destination's fourth byte: kept; the alpha union
// dA + M(255 - dA, w); or treated like a colour byte (whole-pixel windows).
enum class Fourth : uint8_t { kKeep, kUnion, kWhole };

// The per-call inputs of a span.
struct AlphaSpanArgs {
  uint32_t alpha = 0;             // kMulAlpha
  uint32_t low = 0, width = 0;    // kWindow and kRamp (the ramp's threshold and width)
  uint32_t ramp_high = 0, ramp_low = 0;  // kRamp: the reciprocal of the width, RampArgs
  uint32_t tint_terms = 0;        // tinted spans: M(n, P) of each channel of the fill colour
  uint32_t tint_rest = 255;       //   and 255 - n: the source becomes M(n, P) + M(255 - n, S)
};

// True for the weights that come from the key in lanes without a table.
constexpr bool WeighInLanes(Weigh w) { return w != Weigh::kBothAlpha; }

// The threshold ramp of threshold t and width w (both 0..255) at key i is
// 255 below t, 0 from t + w on, and between them 255 - floor(x x 255 / w)
// for x = i - t, which is what the row's table holds. The quotient is
// (x x r) >> 16 with r = floor(255 x 2^16 / w) + 1: r exceeds 255 x 2^16 / w
// by at most 1, so x x r / 2^16 exceeds x x 255 / w by less than
// 255 / 2^16, too little to reach the next whole number, which lies at
// least 1 / w above any quotient that is not whole (a test checks every t,
// w and i). With r = high x 2^16 + low, (x x r) >> 16 is
// x x high + ((x x low) >> 16), two 16-bit products.
inline AlphaSpanArgs RampArgs(uint32_t t, uint32_t w) {
  const uint32_t r = w == 0 ? 0 : 255u * 65536u / w + 1;
  return AlphaSpanArgs{.low = t, .width = w, .ramp_high = r >> 16, .ramp_low = r & 0xFFFF};
}
constexpr bool WeighsDestination(Weigh w, KeyAt k) { return k == KeyAt::kDest || w == Weigh::kBothAlpha; }

// The weight of one pixel as the scalar rows find it (the source's weight),
// from its key bytes.
template <Weigh W, KeyAt K>
inline uint32_t SourceWeightOf(const AlphaSpanArgs& a, uint32_t key, uint32_t src_alpha, uint32_t dst_alpha) {
  uint32_t w;
  if constexpr (W == Weigh::kMulAlpha) w = MulTable[a.alpha * 256 + key];
  else if constexpr (W == Weigh::kWindow) w = key - a.low <= a.width ? 255 : 0;
  else w = AlphaOverTable[dst_alpha * 256 + (255 - src_alpha)];
  return WeighsDestination(W, K) ? 255 - w : w;
}

#if defined(__SSE2__)

namespace alpha_span {

inline __m128i Quads(uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }

// Four pixels of B bytes (3: packed BGR24, 4: BGRA32) in 32-bit lanes; a
// 3-byte pixel's fourth byte is 0. Exactly 4 x B bytes are read.
template <int B>
inline __m128i LoadQuad(const uint8_t* p) {
  if constexpr (B == 4) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                         _mm_cvtsi32_si128(static_cast<int>(Load32(p + 8))));
    // Pixels 0 and 1 in the low quadword, 2 and 3 in the high one.
    const __m128i six = _mm_set_epi64x(0, 0xFFFFFFFFFFFFll), six_high = _mm_set_epi64x(0xFFFFFFFFFFFFll, 0);
    const __m128i halves = _mm_or_si128(_mm_and_si128(v, six), _mm_and_si128(_mm_slli_si128(v, 2), six_high));
    return _mm_or_si128(_mm_and_si128(halves, Quads(0xFFFFFF)),
                        _mm_and_si128(_mm_slli_epi64(halves, 8), Quads(0x00FFFFFF00000000ull)));
  }
}

// Stores four pixels from 32-bit lanes: all four bytes, or the three colour
// bytes packed. Exactly 4 x B bytes are written.
template <int B>
inline void StoreQuad(uint8_t* p, __m128i v) {
  if constexpr (B == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    const __m128i q = _mm_or_si128(_mm_and_si128(v, Quads(0xFFFFFF)),
                                   _mm_and_si128(_mm_srli_epi64(v, 8), Quads(0xFFFFFF000000ull)));
    const __m128i six = _mm_set_epi64x(0, 0xFFFFFFFFFFFFll), six_high = _mm_set_epi64x(0xFFFFFFFFFFFFll, 0);
    const __m128i packed = _mm_or_si128(_mm_and_si128(q, six), _mm_srli_si128(_mm_and_si128(q, six_high), 2));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
    Store32(p + 8, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8))));
  }
}

// The key byte of pixel k: the source's or destination's alpha (byte 3 of
// a BGRA32 pixel, byte 2 of an RGB555A8 pixel) or the mask byte.
template <KeyAt K>
inline uint32_t KeyByte(const uint8_t* s, const uint8_t* d, const uint8_t* m, int sb, int db, int k) {
  if constexpr (K == KeyAt::kSource) return s[sb * k + sb - 1];
  else if constexpr (K == KeyAt::kDest) return d[db * k + db - 1];
  else return m[k];
}

// The weights of pixels first .. first + N - 1 (N <= 8) looked up one by
// one (kRamp, kBothAlpha), packed a byte each into a number: built in
// general registers, they reach a vector register without a store.
template <Weigh W, KeyAt K, int N>
inline uint64_t LookUpWeights(const AlphaSpanArgs& a, const uint8_t* s, const uint8_t* d, const uint8_t* m, int sb,
                              int db, int first = 0) {
  uint64_t out = 0;
  for (int k = first; k < first + N; ++k) {
    const uint64_t w = SourceWeightOf<W, K>(a, KeyByte<K>(s, d, m, sb, db, k), s[sb * k + sb - 1], d[db * k + db - 1]);
    out |= w << (8 * (k - first));
  }
  return out;
}

// Eight RGB555A8 pixels as two groups of four 3-byte pixels in 32-bit lanes
// (LoadQuad<3>): their words and alpha bytes in 16-bit lanes, and back.
inline __m128i WordsOf(__m128i lo, __m128i hi) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
}
inline __m128i AlphasOf(__m128i lo, __m128i hi) { return _mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16)); }
// Words into 3-byte pixels whose alpha bytes stay those of `pixels`.
inline __m128i WithWords(__m128i words16, __m128i pixels) {
  return _mm_or_si128(words16, _mm_and_si128(pixels, _mm_set1_epi32(0xFF0000)));
}

// From keys in lanes (32-bit or 16-bit lanes of 0..255): the source's
// weights for kMulAlpha and kWindow, in lanes of the same width.
template <Weigh W, KeyAt K, bool Lanes16>
inline __m128i WeightsFromKeys(const AlphaSpanArgs& a, __m128i key) {
  auto same = [](uint32_t v) { return Lanes16 ? _mm_set1_epi16(static_cast<short>(v)) : _mm_set1_epi32(static_cast<int>(v)); };
  __m128i w;
  if constexpr (W == Weigh::kMulAlpha) {
    // M(255, v) = v; a 32-bit lane's high half gives M(0, 0) = 0.
    w = a.alpha == 255 ? key : MulLanes(same(a.alpha), key);
  } else if constexpr (W == Weigh::kRamp) {
    // x x high + ((x x low) >> 16); the high half of a 32-bit lane stays 0
    // where x >= 0, and lanes with x < 0 are below the threshold.
    const __m128i x = Lanes16 ? _mm_sub_epi16(key, same(a.low)) : _mm_sub_epi32(key, same(a.low));
    const __m128i q = _mm_add_epi16(_mm_mullo_epi16(x, same(a.ramp_high)), _mm_mulhi_epu16(x, same(a.ramp_low)));
    const __m128i below = Lanes16 ? _mm_cmpgt_epi16(same(a.low), key) : _mm_cmpgt_epi32(same(a.low), key);
    const __m128i beyond = Lanes16 ? _mm_cmpgt_epi16(x, same(a.width - 1)) : _mm_cmpgt_epi32(x, same(a.width - 1));
    const __m128i full = same(255);
    w = _mm_or_si128(_mm_and_si128(below, full), _mm_andnot_si128(_mm_or_si128(below, beyond), _mm_sub_epi16(full, q)));
  } else {
    const __m128i below = same(a.low - 1), above = same(a.low + a.width + 1);  // within -1 .. 511
    const __m128i in = Lanes16 ? _mm_and_si128(_mm_cmpgt_epi16(key, below), _mm_cmpgt_epi16(above, key))
                               : _mm_and_si128(_mm_cmpgt_epi32(key, below), _mm_cmpgt_epi32(above, key));
    w = _mm_and_si128(in, same(255));
  }
  if constexpr (WeighsDestination(W, K)) w = _mm_sub_epi16(same(255), w);
  return w;
}

// The fill colour's terms of a tinted span in the 16-bit lanes of two pixels.
struct TintLanes {
  __m128i terms, rest;
  explicit TintLanes(const AlphaSpanArgs& a)
      : terms(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(a.tint_terms & 0xFFFFFF)), _mm_setzero_si128())),
        rest(_mm_set1_epi16(static_cast<short>(a.tint_rest))) {}
  __m128i Of(__m128i s16) const { return _mm_add_epi16(terms, MulLanes(rest, s16)); }
};

// The bytes of four pixels M(w, x) + M(255 - w, y), w per pixel in 32-bit
// lanes; x tinted first where Tint.
template <bool Tint>
inline __m128i MixQuad(__m128i x, __m128i y, __m128i w, const TintLanes& t) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i w16 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
  const __m128i wlo = _mm_unpacklo_epi32(w16, w16), whi = _mm_unpackhi_epi32(w16, w16);
  __m128i xlo = _mm_unpacklo_epi8(x, zero), xhi = _mm_unpackhi_epi8(x, zero);
  if constexpr (Tint) xlo = t.Of(xlo), xhi = t.Of(xhi);
  const __m128i lo = _mm_add_epi16(MulLanes(wlo, xlo), MulLanes(_mm_sub_epi16(full, wlo), _mm_unpacklo_epi8(y, zero)));
  const __m128i hi = _mm_add_epi16(MulLanes(whi, xhi), MulLanes(_mm_sub_epi16(full, whi), _mm_unpackhi_epi8(y, zero)));
  return _mm_packus_epi16(lo, hi);
}

template <Fourth F>
inline __m128i WithFourth(__m128i out, __m128i dv, __m128i w) {
  const __m128i colour = _mm_set1_epi32(0xFFFFFF);
  if constexpr (F == Fourth::kWhole) return out;
  if constexpr (F == Fourth::kKeep) return _mm_or_si128(_mm_and_si128(out, colour), _mm_andnot_si128(colour, dv));
  const __m128i da = _mm_srli_epi32(dv, 24);
  const __m128i grown = _mm_add_epi32(da, MulLanes(_mm_sub_epi32(_mm_set1_epi32(255), da), w));
  return _mm_or_si128(_mm_and_si128(out, colour), _mm_slli_epi32(grown, 24));
}

// Eight RGB555 words: the tinted source colour T = M(n, P) + M(255 - n, S)
// of each 8-bit channel mixed with the destination by the source weights e
// (16-bit lanes) and stored with bit 15 clear; weight 0 keeps the
// destination word as stored.
inline __m128i TintMix555Lanes(__m128i sv, __m128i dv, __m128i e, const AlphaSpanArgs& a) {
  const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), e), tint_rest = _mm_set1_epi16(short(a.tint_rest));
  auto field = [&](int shift) {
    const __m128i term = _mm_set1_epi16(short(a.tint_terms >> (shift == 10 ? 16 : shift == 5 ? 8 : 0) & 255));
    const __m128i t = _mm_add_epi16(term, MulLanes(tint_rest, Channel555(sv, shift)));
    const __m128i v = _mm_add_epi16(MulLanes(e, t), MulLanes(rest, Channel555(dv, shift)));
    return _mm_slli_epi16(_mm_srli_epi16(v, 3), shift);
  };
  const __m128i out = _mm_or_si128(_mm_or_si128(field(10), field(5)), field(0));
  const __m128i none = _mm_cmpeq_epi16(e, _mm_setzero_si128());
  return _mm_or_si128(_mm_and_si128(none, dv), _mm_andnot_si128(none, out));
}

// Eight RGB555 words mixed field by field as 5-bit numbers by the source
// weights e: 255 gives the source word, 0 the destination word, any other
// weight M(e, s) + M(255 - e, d) of each field with bit 15 clear.
inline __m128i Mix5BitFieldLanes(__m128i sv, __m128i dv, __m128i e) {
  const __m128i full = _mm_set1_epi16(255), rest = _mm_sub_epi16(full, e), k31 = _mm_set1_epi16(31);
  __m128i out = _mm_setzero_si128();
  for (int shift = 0; shift <= 10; shift += 5) {
    const __m128i sf = _mm_and_si128(_mm_srli_epi16(sv, shift), k31), df = _mm_and_si128(_mm_srli_epi16(dv, shift), k31);
    out = _mm_or_si128(out, _mm_slli_epi16(_mm_add_epi16(MulLanes(e, sf), MulLanes(rest, df)), shift));
  }
  const __m128i whole = _mm_cmpeq_epi16(e, full), none = _mm_cmpeq_epi16(e, _mm_setzero_si128());
  out = _mm_or_si128(_mm_and_si128(whole, sv), _mm_andnot_si128(whole, out));
  return _mm_or_si128(_mm_and_si128(none, dv), _mm_andnot_si128(none, out));
}

}  // namespace alpha_span

// Pixels of SB bytes onto pixels of DB bytes (3: BGR24 / packed colour
// bytes, 4: BGRA32 or BGRX32), four at a time; m the mask bytes where the
// key is the mask. Returns the pixels done, the caller finishing the rest.
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
inline int32_t AlphaBytesSse2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& args) {
  const AlphaSpanArgs a = args;  // a copy that the stores cannot touch: its lanes stay in registers
  using namespace alpha_span;
  const alpha_span::TintLanes tint(a);
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint8_t* sp = s + SB * i;
    uint8_t* dp = d + DB * i;
    const uint8_t* mp = K == KeyAt::kMask ? m + i : nullptr;
    const __m128i sv = LoadQuad<SB>(sp), dv = LoadQuad<DB>(dp);
    __m128i w;
    if constexpr (WeighInLanes(W)) {
      const __m128i key = K == KeyAt::kSource ? _mm_srli_epi32(sv, 24)
                          : K == KeyAt::kDest ? _mm_srli_epi32(dv, 24)
                                              : _mm_unpacklo_epi16(MaskLanes8(mp), zero);
      w = WeightsFromKeys<W, K, false>(a, key);
    } else {
      const uint64_t k = LookUpWeights<W, K, 4>(a, sp, dp, mp, SB, DB);
      w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(k)), zero), zero);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(w, zero)) == 0xFFFF) continue;
    const __m128i chosen = _mm_cmpeq_epi32(w, full);
    __m128i out;
    if (W == Weigh::kWindow) out = _mm_or_si128(_mm_and_si128(chosen, sv), _mm_andnot_si128(chosen, dv));
    else if (!Tint && _mm_movemask_epi8(chosen) == 0xFFFF) out = sv;
    else out = MixQuad<Tint>(sv, dv, w, tint);
    if constexpr (DB == 4) out = WithFourth<F>(out, dv, w);
    StoreQuad<DB>(dp, out);
  }
  return i;
}

// RGB555 words onto RGB555 words, eight at a time, each side plain (2
// bytes) or RGB555A8 (3 bytes: the word, then the alpha byte, which stays
// as it is). Weight 255 gives the source word as stored, 0 the destination
// word, any other weight the 8-bit channels mixed and stored with bit 15
// clear; a tinted span gives the tinted colour at 255, also stored with
// bit 15 clear. Fields5: the 5-bit fields are mixed as numbers instead
// (M(w, s) + M(255 - w, d) of each field, as gcopy's routines do).
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5 = false>
inline int32_t AlphaWordsSse2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& args) {
  const AlphaSpanArgs a = args;  // a copy that the stores cannot touch: its lanes stay in registers
  using namespace alpha_span;
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint8_t* sp = s + SB * i;
    uint8_t* dp = d + DB * i;
    const uint8_t* mp = K == KeyAt::kMask ? m + i : nullptr;
    __m128i sv, dv, sa = zero, da = zero, d0 = zero, d1 = zero;
    if constexpr (SB == 3) {
      const __m128i s0 = LoadQuad<3>(sp), s1 = LoadQuad<3>(sp + 12);
      sv = WordsOf(s0, s1), sa = AlphasOf(s0, s1);
    } else {
      sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp));
    }
    if constexpr (DB == 3) {
      d0 = LoadQuad<3>(dp), d1 = LoadQuad<3>(dp + 12);
      dv = WordsOf(d0, d1), da = AlphasOf(d0, d1);
    } else {
      dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
    }
    __m128i w;
    if constexpr (WeighInLanes(W)) {
      w = WeightsFromKeys<W, K, true>(a, K == KeyAt::kSource ? sa : K == KeyAt::kDest ? da : MaskLanes8(mp));
    } else {
      w = _mm_unpacklo_epi8(_mm_set_epi64x(0, static_cast<long long>(LookUpWeights<W, K, 8>(a, sp, dp, mp, SB, DB))), zero);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(w, zero)) == 0xFFFF) continue;
    __m128i out;
    if constexpr (W == Weigh::kWindow && !Tint) {
      const __m128i chosen = _mm_cmpeq_epi16(w, full);
      out = _mm_or_si128(_mm_and_si128(chosen, sv), _mm_andnot_si128(chosen, dv));
    } else if constexpr (Fields5) {
      out = Mix5BitFieldLanes(sv, dv, w);
    } else if constexpr (Tint) {
      out = TintMix555Lanes(sv, dv, w, a);
    } else {
      out = Mix555Lanes(sv, dv, w);
    }
    if constexpr (DB == 3) {
      StoreQuad<3>(dp, WithWords(_mm_unpacklo_epi16(out, zero), d0));
      StoreQuad<3>(dp + 12, WithWords(_mm_unpackhi_epi16(out, zero), d1));
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), out);
    }
  }
  return i;
}

// The same loops eight pixels (sixteen words) at a time with AVX2, for
// processors that have it: lane for lane the arithmetic above. Each returns
// the pixels done; span_alpha_rows_avx2.cpp instantiates the forms that
// the rows use.
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
int32_t AlphaBytesAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a);
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5>
int32_t AlphaWordsAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a);

// A whole run with AVX2 where it runs, then SSE2. A destination just ahead
// of its source is left to the pixel-by-pixel walk (the AVX2 loops read 16
// source pixels a step). Returns the pixels done.
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
inline int32_t AlphaBytesSpan(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
  if (JustAhead(d, s)) return 0;
  int32_t i = 0;
  if constexpr (W == Weigh::kBothAlpha && SB == 4 && DB == 4) {
    if (HasAvx512BothAlpha() && !AheadWithin(d, s, 64)) i = BothAlphaBytesAvx512(d, s, n);
  }
  const bool avx2 = HasAvx2Spans() && !AheadWithin(d, s, 16 * SB);
  i += avx2 ? AlphaBytesAvx2<SB, DB, W, K, Tint, F>(d + DB * i, s + SB * i, m, n - i, a) : 0;
  return i + AlphaBytesSse2<SB, DB, W, K, Tint, F>(d + DB * i, s + SB * i, K == KeyAt::kMask ? m + i : m, n - i, a);
}
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5 = false>
inline int32_t AlphaWordsSpan(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
  if (JustAhead(d, s)) return 0;
  int32_t i = 0;
  if constexpr (W == Weigh::kBothAlpha && SB == 3 && DB == 3) {
    if (HasAvx512BothAlpha() && !AheadWithin(d, s, 96)) i = BothAlphaWordsAvx512<Fields5>(d, s, n);
  }
  const bool avx2 = HasAvx2Spans() && !AheadWithin(d, s, 16 * SB);
  i += avx2 ? AlphaWordsAvx2<SB, DB, W, K, Tint, Fields5>(d + DB * i, s + SB * i, m, n - i, a) : 0;
  return i + AlphaWordsSse2<SB, DB, W, K, Tint, Fields5>(d + DB * i, s + SB * i, K == KeyAt::kMask ? m + i : m, n - i, a);
}

#endif

// The whole-run part of the rows' cells, from the rows' per-call states;
// each returns the pixels done and the row finishes the rest pixel by
// pixel. The cells: 32-bit and 24-bit colour bytes, and RGB555 words.
inline uint32_t WeightOfRow(const uint8_t* mul_row) { return uint32_t(mul_row - MulTable) / 256; }

template <int S, int D>
inline constexpr bool kDstAlphaRun = (S >= 3 && D == 4) || (S == 2 && D == 3);
template <int S, int D>
inline constexpr bool kBothAlphaRun = (S == 4 && D == 4) || (S == 3 && D == 3);
// Rows 10, 11 and 12: BGRA32 onto BGRX32 or BGR24, RGB555A8 onto RGB555.
template <int S, int D>
inline constexpr bool kSrcKeyRun = (S == 4 && D >= 3) || (S == 3 && D == 2);
// Their mask forms: colour bytes of 24 or 32 bits on both sides, RGB555 onto RGB555.
template <int S, int D>
inline constexpr bool kMaskRun = (S >= 3 && D >= 3) || (S == 2 && D == 2);

// Runs the byte span for colour-byte cells, the word span for RGB555 ones.
template <int S, int D, Weigh W, KeyAt K, bool Tint, Fourth F>
inline int32_t RowRun(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
#if defined(__SSE2__)
  constexpr bool words = S == 2 || D == 2 || (K == KeyAt::kDest && D == 3) || (W == Weigh::kBothAlpha && D == 3);
  if constexpr (words) return AlphaWordsSpan<S, D, W, K, Tint>(d, s, m, n, a);
  else return AlphaBytesSpan<S, D, W, K, Tint, F>(d, s, m, n, a);
#else
  (void)d, (void)s, (void)m, (void)n, (void)a;
  return 0;
#endif
}

template <int S, int D, class St>
inline int32_t DstAlphaRun(uint8_t* d, const uint8_t* s, int32_t n, const St& st) {
  return RowRun<S, D, Weigh::kMulAlpha, KeyAt::kDest, false, Fourth::kKeep>(d, s, nullptr, n,
                                                                           {.alpha = WeightOfRow(st.ma)});
}
template <int S, int D>
inline int32_t BothAlphaRun(uint8_t* d, const uint8_t* s, int32_t n) {
  return RowRun<S, D, Weigh::kBothAlpha, KeyAt::kSource, false, Fourth::kKeep>(d, s, nullptr, n, {});
}
// Source alpha with tint; with a mask when m is given. A BGRA32
// destination's alpha grows with the cover where the source has 24 or 32
// bits.
template <int S, int D, KeyAt K, class St>
inline int32_t TintRun(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const St& st) {
  const AlphaSpanArgs a{.alpha = WeightOfRow(st.ma), .tint_terms = st.tint, .tint_rest = WeightOfRow(st.rest_n)};
  return RowRun<S, D, Weigh::kMulAlpha, K, true, D == 4 ? Fourth::kUnion : Fourth::kKeep>(d, s, m, n, a);
}
template <int S, int D, KeyAt K, class St>
inline int32_t WindowRun(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const St& st) {
  return RowRun<S, D, Weigh::kWindow, K, false, Fourth::kKeep>(d, s, m, n, {.low = st.low, .width = st.width});
}
template <int S, int D, KeyAt K, class St>
inline int32_t ThresholdRun(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const St& st) {
  return RowRun<S, D, Weigh::kRamp, K, false, Fourth::kKeep>(d, s, m, n, RampArgs(st.low, st.width));
}

}  // namespace qelm::kernels
