// Whole-run forms of the rows whose weight is a byte per pixel, apart from
// the source alpha composite: destination alpha, both alphas, source alpha
// with tint, alpha window and threshold, with the weight from the pixels'
// alpha bytes or from a mask plane. They give the bytes of the per-pixel
// operations, four pixels at a time (eight RGB555 words) with SSE2,
// sixteen pixels (sixteen words) with AVX2 and thirty-two with AVX-512
// where the processor has them (both alphas with AVX-512 in
// both_alpha_weight.h). The loops are
// written once over the register width in span_alpha_lanes.h.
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
#include "graphics/kernels/lane_basics.h"
#include "graphics/kernels/mul_high.h"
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

// True where the AVX-512 forms of the spans run: from the processor's
// feature bits (F and BW), read once at start-up, and with the AVX2 spans
// on. UseAvx512AlphaSpans(false) keeps to the AVX2 and SSE2 forms (tests
// run each).
bool HasAvx512AlphaSpans();
void UseAvx512AlphaSpans(bool on);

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
// one (kBothAlpha), packed a byte each into a number: built in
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

// M(w, v) on 16-bit lanes, as MulByMultiplyShift: one high product and no
// shift after the low product and the addition.
[[gnu::always_inline]] inline __m128i MulShift(__m128i w, __m128i v) {
  return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(w, v), _mm_set1_epi16(129)), _mm_set1_epi16(257));
}

// The byte shuffle (of each 128-bit lane) that takes the weights of the
// first (kGroup 0) or second group of a step, held one byte each in the
// loop's 16-bit lanes, into both 16-bit halves of their pixels' lanes
// (kBoth) or into the low half alone.
template <int kGroup, bool kBoth>
inline __m128i GroupWeightOrder() {
  constexpr auto at = [](int lane) { return char(4 * lane + 2 * kGroup); };
  constexpr auto high = [](int lane) { return kBoth ? char(4 * lane + 2 * kGroup) : char(-1); };
  constexpr char z = -1;
  return _mm_setr_epi8(at(0), z, high(0), z, at(1), z, high(1), z, at(2), z, high(2), z, at(3), z, high(3), z);
}

// Eight pixels as two groups of four in 32-bit lanes.
struct Eight {
  __m128i lo, hi;
};

// The alpha bytes of two groups of four pixels in the 16-bit lanes of one
// register, as the loop holds weights.
inline __m128i AlphasInLanes(const Eight& p) {
  return _mm_or_si128(_mm_srli_epi32(p.lo, 24), _mm_and_si128(_mm_srli_epi32(p.hi, 8), _mm_set1_epi32(0xFF0000)));
}

// Eight bytes of pixels 0-7 in 16-bit lanes in the loop's order: 0, 4, 1,
// 5, 2, 6, 3, 7.
inline __m128i BytesInLanes(__m128i bytes8) {
  const __m128i words = _mm_unpacklo_epi8(bytes8, _mm_setzero_si128());
  return _mm_unpacklo_epi16(words, _mm_srli_si128(words, 8));
}

// Whether eight source alpha bytes in 16-bit lanes are all 255 and the
// destination's beside them none 0: then every both-alpha source weight is
// 255 (AlphaOverTable's cells of e = 0 are 0 but in row 0), and the
// look-ups can be left out.
inline bool OpaqueOntoNoClear(__m128i sa, __m128i da) {
  return _mm_movemask_epi8(_mm_cmpeq_epi16(sa, _mm_set1_epi16(255))) == 0xFFFF &&
         _mm_movemask_epi8(_mm_cmpeq_epi16(da, _mm_setzero_si128())) == 0;
}

// The operations of the alpha-row loops (span_alpha_lanes.h) on SSE2
// registers. The colour-byte loop takes eight pixels a step, two groups of
// four in 32-bit lanes, with their weights in the 16-bit lanes of one
// register (the first group's in the low halves of the 32-bit lanes, the
// second's in the high halves); the word loop eight RGB555 words, the
// weights in 16-bit lanes. Both-alpha weights are looked up.
struct Lanes : BasicLanes128 {
  using T = __m128i;
  using Pixels = Eight;
  static constexpr int kPixels = 8, kWords = 8;
  static constexpr bool kPixelWeights16 = true;
  static constexpr bool kPrefetches = false;

  template <bool Lanes16>
  [[gnu::always_inline]] static T Greater(T a, T b) { return Lanes16 ? _mm_cmpgt_epi16(a, b) : _mm_cmpgt_epi32(a, b); }
  [[gnu::always_inline]] static T Mul(T w, T v) { return MulShift(w, v); }
  [[gnu::always_inline]] static T Eq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
  [[gnu::always_inline]] static T Select(T m, T a, T b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
  }
  template <int shift>
  [[gnu::always_inline]] static T Channel(T words) { return Channel555(words, shift); }
  [[gnu::always_inline]] static bool AllZero(T w) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(w, _mm_setzero_si128())) == 0xFFFF;
  }
  [[gnu::always_inline]] static bool AllSet(T m) { return _mm_movemask_epi8(m) == 0xFFFF; }

  // Colour bytes: eight pixels as two groups of four in 32-bit lanes.
  template <int B>
  [[gnu::always_inline]] static Pixels LoadPixels(const uint8_t* p) { return {LoadQuad<B>(p), LoadQuad<B>(p + 4 * B)}; }
  template <int B>
  [[gnu::always_inline]] static void StorePixels(uint8_t* p, const Pixels& v) {
    StoreQuad<B>(p, v.lo);
    StoreQuad<B>(p + 4 * B, v.hi);
  }
  template <KeyAt K>
  [[gnu::always_inline]] static T PixelKeys(const Pixels& sv, const Pixels& dv, const uint8_t* mp) {
    if constexpr (K == KeyAt::kSource) return AlphasInLanes(sv);
    else if constexpr (K == KeyAt::kDest) return AlphasInLanes(dv);
    else return BytesInLanes(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mp)));
  }
  template <int SB, int DB>
  [[gnu::always_inline]] static T BothAlphaOfPixels(const Pixels& sv, const Pixels& dv, const uint8_t* sp,
                                                    const uint8_t* dp) {
    if (OpaqueOntoNoClear(AlphasInLanes(sv), AlphasInLanes(dv))) return _mm_set1_epi16(255);
    const uint64_t k = LookUpWeights<Weigh::kBothAlpha, KeyAt::kSource, 8>({}, sp, dp, nullptr, SB, DB);
    return BytesInLanes(_mm_set_epi64x(0, static_cast<long long>(k)));
  }
  [[gnu::always_inline]] static T FullPixelWeights(T w) { return _mm_cmpeq_epi16(w, _mm_set1_epi16(255)); }
  [[gnu::always_inline]] static Pixels Choose(T chosen, const Pixels& sv, const Pixels& dv) {
    const T chosen0 = _mm_srai_epi32(_mm_slli_epi32(chosen, 16), 16), chosen1 = _mm_srai_epi32(chosen, 16);
    return {Select(chosen0, sv.lo, dv.lo), Select(chosen1, sv.hi, dv.hi)};
  }
  // The weights of the first (kGroup 0) or second group of a step, each
  // in both 16-bit halves of its pixel's lane (kBoth) or in the low half.
  template <int kGroup, bool kBoth>
  [[gnu::always_inline]] static T GroupWeights(T w) {
    const T one = kGroup == 0 ? _mm_and_si128(w, _mm_set1_epi32(0xFFFF)) : _mm_srli_epi32(w, 16);
    return kBoth ? _mm_or_si128(one, _mm_slli_epi32(one, 16)) : one;
  }
  template <Fourth F>
  [[gnu::always_inline]] static Pixels WithFourthOf(const Pixels& out, const Pixels& dv, T w) {
    const T colour = _mm_set1_epi32(0xFFFFFF);
    if constexpr (F == Fourth::kWhole) {
      return out;
    } else if constexpr (F == Fourth::kKeep) {
      return {Select(colour, out.lo, dv.lo), Select(colour, out.hi, dv.hi)};
    } else {
      // The alpha union of both groups in 16-bit lanes, as WithFourth.
      const T da = AlphasInLanes(dv);
      const T grown = _mm_add_epi16(da, MulShift(_mm_sub_epi16(_mm_set1_epi16(255), da), w));
      return {_mm_or_si128(_mm_and_si128(out.lo, colour), _mm_slli_epi32(grown, 24)),
              _mm_or_si128(_mm_and_si128(out.hi, colour),
                           _mm_slli_epi32(_mm_and_si128(grown, _mm_set1_epi32(0xFF0000)), 8))};
    }
  }

  // RGB555A8 pixels: four in 32-bit lanes, eight words and alpha bytes in 16-bit lanes.
  template <int B>
  [[gnu::always_inline]] static T LoadPacked(const uint8_t* p) { return LoadQuad<B>(p); }
  template <int B>
  [[gnu::always_inline]] static void StorePacked(uint8_t* p, T v) { StoreQuad<B>(p, v); }
  [[gnu::always_inline]] static T WordsOf(T lo, T hi) { return alpha_span::WordsOf(lo, hi); }
  // The low halves of two registers' 32-bit lanes as 16-bit lanes in order.
  [[gnu::always_inline]] static T Low16Of(T lo, T hi) { return alpha_span::WordsOf(lo, hi); }
  [[gnu::always_inline]] static T AlphasOf(T lo, T hi) { return alpha_span::AlphasOf(lo, hi); }
  [[gnu::always_inline]] static T LowWordsWith(T words, T pixels) {
    return WithWords(_mm_unpacklo_epi16(words, Zero()), pixels);
  }
  [[gnu::always_inline]] static T HighWordsWith(T words, T pixels) {
    return WithWords(_mm_unpackhi_epi16(words, Zero()), pixels);
  }
  [[gnu::always_inline]] static T MaskWords(const uint8_t* mp) { return MaskLanes8(mp); }
  template <int SB, int DB>
  [[gnu::always_inline]] static T BothAlphaOfWords(T sa, T da, const uint8_t* sp, const uint8_t* dp) {
    if (OpaqueOntoNoClear(sa, da)) return _mm_set1_epi16(255);
    const uint64_t k = LookUpWeights<Weigh::kBothAlpha, KeyAt::kSource, 8>({}, sp, dp, nullptr, SB, DB);
    return _mm_unpacklo_epi8(_mm_set_epi64x(0, static_cast<long long>(k)), _mm_setzero_si128());
  }
};

}  // namespace alpha_span

}  // namespace qelm::kernels

#define QELM_LANES_NS alpha_span
#define QELM_LANES_TARGET
#include "graphics/kernels/span_alpha_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

namespace alpha_span {

// Eight RGB555 words mixed field by field as 5-bit numbers by the source
// weights e: 255 gives the source word, 0 the destination word, any other
// weight M(e, s) + M(255 - e, d) of each field with bit 15 clear.
inline __m128i Mix5BitFieldLanes(__m128i sv, __m128i dv, __m128i e) {
  return MixWords<Lanes, false, true>(sv, dv, e, {});
}

}  // namespace alpha_span

// The loops of span_alpha_lanes.h with SSE2: pixels of SB bytes onto
// pixels of DB bytes (3: BGR24 / packed colour bytes, 4: BGRA32 or
// BGRX32), four at a time, and RGB555 words onto RGB555 words, eight at a
// time. Each returns the pixels done, the caller finishing the rest.
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
inline int32_t AlphaBytesSse2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
  return alpha_span::AlphaBytesLoop<alpha_span::Lanes, SB, DB, W, K, Tint, F>(d, s, m, n, a);
}
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5 = false>
inline int32_t AlphaWordsSse2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
  return alpha_span::AlphaWordsLoop<alpha_span::Lanes, SB, DB, W, K, Tint, Fields5>(d, s, m, n, a);
}

// The same loops with SSSE3 (span_alpha_rows_ssse3.cpp), eight pixels or
// words a step, byte shuffles moving 3-byte pixels and colour bytes, where
// HasSsse3Spans.
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
int32_t AlphaBytesSsse3(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a);
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5>
int32_t AlphaWordsSsse3(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a);

// The same loops with AVX2, sixteen pixels or words a step, for processors
// that have it. Each returns the pixels done; span_alpha_rows_avx2.cpp
// instantiates the forms that the rows use.
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
int32_t AlphaBytesAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a);
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5>
int32_t AlphaWordsAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a);

// The same loops with AVX-512 (F and BW), thirty-two pixels or words a
// step, for processors that have it (HasAvx512AlphaSpans); the both-alpha
// forms are those of both_alpha_weight.h. span_alpha_rows_avx512.cpp
// instantiates the forms.
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
int32_t AlphaBytesAvx512(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a);
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5>
int32_t AlphaWordsAvx512(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a);

// The mask bytes from pixel i on (none where the key is not a mask).
template <KeyAt K>
inline const uint8_t* MaskFrom(const uint8_t* m, int32_t i) {
  return K == KeyAt::kMask ? m + i : m;
}

// A whole run with AVX-512 and AVX2 where they run, then SSE2. A
// destination just ahead of its source is left to the pixel-by-pixel walk,
// and each vector form to the narrower ones where the destination lies
// less than one of its steps of source bytes ahead. Returns the pixels
// done.
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
inline int32_t AlphaBytesSpan(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
  if (JustAhead(d, s)) return 0;
  int32_t i = 0;
  if constexpr (W == Weigh::kBothAlpha && SB == 4 && DB == 4) {
    if (HasAvx512BothAlpha() && !AheadWithin(d, s, 64)) i = BothAlphaBytesAvx512(d, s, n);
    else if (HasAvx2BothAlpha() && !AheadWithin(d, s, 64)) i = BothAlphaBytesAvx2(d, s, n);
  } else if constexpr (W != Weigh::kBothAlpha) {
    if (HasAvx512AlphaSpans() && !AheadWithin(d, s, 32 * SB)) i = AlphaBytesAvx512<SB, DB, W, K, Tint, F>(d, s, m, n, a);
  }
  const bool avx2 = HasAvx2Spans() && !AheadWithin(d, s, 16 * SB);
  i += avx2 ? AlphaBytesAvx2<SB, DB, W, K, Tint, F>(d + DB * i, s + SB * i, MaskFrom<K>(m, i), n - i, a) : 0;
  if (HasSsse3Spans())
    return i + AlphaBytesSsse3<SB, DB, W, K, Tint, F>(d + DB * i, s + SB * i, MaskFrom<K>(m, i), n - i, a);
  return i + AlphaBytesSse2<SB, DB, W, K, Tint, F>(d + DB * i, s + SB * i, MaskFrom<K>(m, i), n - i, a);
}
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5 = false>
inline int32_t AlphaWordsSpan(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
  if (JustAhead(d, s)) return 0;
  int32_t i = 0;
  if constexpr (W == Weigh::kBothAlpha && SB == 3 && DB == 3) {
    if (HasAvx512BothAlpha() && !AheadWithin(d, s, 96)) i = BothAlphaWordsAvx512<Fields5>(d, s, n);
    else if (HasAvx2BothAlpha() && !AheadWithin(d, s, 48)) i = BothAlphaWordsAvx2<Fields5>(d, s, n);
  } else if constexpr (W != Weigh::kBothAlpha) {
    if (HasAvx512AlphaSpans() && !AheadWithin(d, s, 32 * SB)) i = AlphaWordsAvx512<SB, DB, W, K, Tint, Fields5>(d, s, m, n, a);
  }
  const bool avx2 = HasAvx2Spans() && !AheadWithin(d, s, 16 * SB);
  i += avx2 ? AlphaWordsAvx2<SB, DB, W, K, Tint, Fields5>(d + DB * i, s + SB * i, MaskFrom<K>(m, i), n - i, a) : 0;
  if constexpr (SB == 3 || DB == 3) {
    if (HasSsse3Spans())
      return i + AlphaWordsSsse3<SB, DB, W, K, Tint, Fields5>(d + DB * i, s + SB * i, MaskFrom<K>(m, i), n - i, a);
  }
  return i + AlphaWordsSse2<SB, DB, W, K, Tint, Fields5>(d + DB * i, s + SB * i, MaskFrom<K>(m, i), n - i, a);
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
// destination's alpha grows with the cover (AlphaUnion) where the source
// has 24 or 32 bits.
template <int S, int D, KeyAt K, bool AlphaUnion = (D == 4), class St>
inline int32_t TintRun(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const St& st) {
  const AlphaSpanArgs a{.alpha = WeightOfRow(st.ma), .tint_terms = st.tint, .tint_rest = WeightOfRow(st.rest_n)};
  return RowRun<S, D, Weigh::kMulAlpha, K, true, AlphaUnion ? Fourth::kUnion : Fourth::kKeep>(d, s, m, n, a);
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
