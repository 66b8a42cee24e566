// The spans of span_alpha_rows.h eight pixels (sixteen RGB555 words) at a
// time with AVX2: lane for lane the arithmetic of the SSE2 loops there.
// Built for AVX2 function by function; called only where the processor has
// it.
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/lane_basics.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <type_traits>

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

QELM_AVX2 inline __m256i Same32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
QELM_AVX2 inline __m256i Same16(uint32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// M(w, v) on 16-bit lanes, as MulLanes, by MulByMultiplyShift: one high
// product and no shift after the low product and the addition.
QELM_AVX2 inline __m256i Mul(__m256i w, __m256i v) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(w, v), Same16(129)), Same16(257));
}

QELM_AVX2 inline __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

// Twelve bytes (four packed BGR24 pixels) into a 128-bit register.
QELM_AVX2 inline __m128i Load12(const uint8_t* p) {
  return _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), static_cast<int>(Load32(p + 8)), 2);
}
QELM_AVX2 inline void Store12(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  Store32(p + 8, static_cast<uint32_t>(_mm_extract_epi32(v, 2)));
}

// Eight pixels of B bytes in 32-bit lanes, as LoadQuad / StoreQuad.
template <int B>
QELM_AVX2 inline __m256i LoadOct(const uint8_t* p) {
  if constexpr (B == 4) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  } else {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(_mm256_set_m128i(Load12(p + 12), Load12(p)), spread);
  }
}
template <int B>
QELM_AVX2 inline void StoreOct(uint8_t* p, __m256i v) {
  if constexpr (B == 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  } else {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                          10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(v, pack);
    Store12(p, _mm256_castsi256_si128(packed));
    Store12(p + 12, _mm256_extracti128_si256(packed, 1));
  }
}

// The source's weights from keys in 32-bit or 16-bit lanes, as
// WeightsFromKeys.
template <bool Lanes16>
QELM_AVX2 inline __m256i Same(uint32_t v) {
  return Lanes16 ? Same16(v) : Same32(v);
}

template <Weigh W, KeyAt K, bool Lanes16>
QELM_AVX2 inline __m256i WeightsFromKeys(const AlphaSpanArgs& a, __m256i key) {
  __m256i w;
  if constexpr (W == Weigh::kMulAlpha) {
    w = a.alpha == 255 ? key : Mul(Same<Lanes16>(a.alpha), key);  // M(255, v) = v
  } else if constexpr (W == Weigh::kRamp) {
    const __m256i x = Lanes16 ? _mm256_sub_epi16(key, Same<Lanes16>(a.low)) : _mm256_sub_epi32(key, Same<Lanes16>(a.low));
    const __m256i q = _mm256_add_epi16(_mm256_mullo_epi16(x, Same<Lanes16>(a.ramp_high)),
                                       _mm256_mulhi_epu16(x, Same<Lanes16>(a.ramp_low)));
    const __m256i below = Lanes16 ? _mm256_cmpgt_epi16(Same<Lanes16>(a.low), key) : _mm256_cmpgt_epi32(Same<Lanes16>(a.low), key);
    const __m256i beyond = Lanes16 ? _mm256_cmpgt_epi16(x, Same<Lanes16>(a.width - 1))
                                   : _mm256_cmpgt_epi32(x, Same<Lanes16>(a.width - 1));
    const __m256i full = Same<Lanes16>(255);
    w = _mm256_or_si256(_mm256_and_si256(below, full),
                        _mm256_andnot_si256(_mm256_or_si256(below, beyond), _mm256_sub_epi16(full, q)));
  } else {
    const __m256i below = Same<Lanes16>(a.low - 1), above = Same<Lanes16>(a.low + a.width + 1);
    const __m256i in = Lanes16 ? _mm256_and_si256(_mm256_cmpgt_epi16(key, below), _mm256_cmpgt_epi16(above, key))
                               : _mm256_and_si256(_mm256_cmpgt_epi32(key, below), _mm256_cmpgt_epi32(above, key));
    w = _mm256_and_si256(in, Same<Lanes16>(255));
  }
  if constexpr (WeighsDestination(W, K)) w = _mm256_sub_epi16(Same<Lanes16>(255), w);
  return w;
}

// The fill colour's terms of a tinted span: blue and red of a pixel in
// its two 16-bit halves, green in both.
struct TintTerms {
  __m256i even, green, rest;
};

// Sixteen pixels (two groups of eight in 32-bit lanes) mixed colour byte by
// colour byte, M(w, x) + M(255 - w, y), x tinted first where Tint; w per
// pixel in 32-bit lanes (wg: both groups' in 16-bit lanes, as
// SixteenWeights). Blue and red of a group sit in the 16-bit halves
// of its pixels' lanes; the green of both groups shares one vector, so
// three vectors of products cover the forty-eight colour bytes. The
// results have a fourth byte of 0.
template <bool Tint>
QELM_AVX2 inline void MixSixteen(__m256i x0, __m256i x1, __m256i y0, __m256i y1, __m256i w0, __m256i w1, __m256i wg,
                                 const TintTerms& t, __m256i& out0, __m256i& out1) {
  const __m256i even = Same32(0x00FF00FF), low = Same32(0xFF), third = Same32(0xFF0000), full = Same16(255);
  auto green = [&](__m256i p0, __m256i p1) QELM_AVX2 {
    return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(p0, 8), low), _mm256_and_si256(_mm256_slli_epi32(p1, 8), third));
  };
  __m256i xe0 = _mm256_and_si256(x0, even), xe1 = _mm256_and_si256(x1, even), xg = green(x0, x1);
  if constexpr (Tint) {
    xe0 = _mm256_add_epi16(t.even, Mul(t.rest, xe0));
    xe1 = _mm256_add_epi16(t.even, Mul(t.rest, xe1));
    xg = _mm256_add_epi16(t.green, Mul(t.rest, xg));
  }
  const __m256i we0 = _mm256_or_si256(w0, _mm256_slli_epi32(w0, 16)), we1 = _mm256_or_si256(w1, _mm256_slli_epi32(w1, 16));
  auto mix = [&](__m256i w, __m256i x, __m256i y) QELM_AVX2 {
    return _mm256_add_epi16(Mul(w, x), Mul(_mm256_sub_epi16(full, w), y));
  };
  const __m256i re0 = mix(we0, xe0, _mm256_and_si256(y0, even)), re1 = mix(we1, xe1, _mm256_and_si256(y1, even));
  const __m256i rg = mix(wg, xg, green(y0, y1));
  out0 = _mm256_or_si256(re0, _mm256_slli_epi32(_mm256_and_si256(rg, low), 8));
  out1 = _mm256_or_si256(re1, _mm256_and_si256(_mm256_srli_epi32(rg, 8), Same32(0xFF00)));
}

template <Fourth F>
QELM_AVX2 inline __m256i WithFourth(__m256i out, __m256i dv, __m256i w) {
  const __m256i colour = Same32(0xFFFFFF);
  if constexpr (F == Fourth::kWhole) return out;
  if constexpr (F == Fourth::kKeep) return Select(colour, out, dv);
  const __m256i da = _mm256_srli_epi32(dv, 24);
  const __m256i grown = _mm256_add_epi32(da, Mul(_mm256_sub_epi32(Same32(255), da), w));
  return Select(colour, out, _mm256_slli_epi32(grown, 24));
}

// The source's weights 255 - AlphaOverTable[dA][255 - sA] of eight pixels
// from their alpha bytes in 32-bit lanes. With e = 255 - sA the table
// holds min(255, 65025 e / (255 e + dA (255 - e))) truncated (255 where dA
// is 0), except where its floating-point build lands just below a whole
// quotient. Numerator and divisor are whole numbers below 2^24, exact in
// floats, and one correctly rounded division truncates to the right
// quotient (the test of every (dA, sA) pair holds this); where the
// quotient is whole, e is not 0 and dA is neither 0 nor 255 (the cases
// whose cells may lie below it), the eight weights come from the table,
// gathered four bytes at a time (the table lies inside the shared block of
// tables, so the three bytes read past an entry at its end belong to the
// next table).
QELM_AVX2 inline __m256i BothAlphaWeights(__m256i sa, __m256i da) {
  const __m256i ei = _mm256_sub_epi32(Same32(255), sa);
  const __m256 e = _mm256_cvtepi32_ps(ei), d = _mm256_cvtepi32_ps(da), k255 = _mm256_set1_ps(255.0f);
  const __m256 num = _mm256_mul_ps(e, _mm256_set1_ps(65025.0f));
  const __m256 den = _mm256_add_ps(_mm256_mul_ps(d, k255), _mm256_mul_ps(e, _mm256_sub_ps(k255, d)));
  const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(num, den));  // dA = e = 0: 0 / 0, replaced below
  const __m256i no_alpha = _mm256_cmpeq_epi32(da, _mm256_setzero_si256());
  const __m256i whole = _mm256_castps_si256(_mm256_cmp_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(q), den), num, _CMP_EQ_OQ));
  const __m256i plain = _mm256_or_si256(_mm256_or_si256(no_alpha, _mm256_cmpeq_epi32(ei, _mm256_setzero_si256())),
                                        _mm256_cmpeq_epi32(da, Same32(255)));
  __m256i entry;
  if (_mm256_testc_si256(plain, whole)) {  // every whole quotient is one that the table holds as it is
    entry = Select(no_alpha, Same32(255), _mm256_min_epi32(q, Same32(255)));
  } else {
    const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(da, 8), ei);
    entry = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(AlphaOverTable), at, 1), Same32(255));
  }
  return _mm256_sub_epi32(Same32(255), entry);
}

// The weights of sixteen pixels (two groups of eight in 32-bit lanes) in
// 16-bit lanes: the first group's in the low halves of the 32-bit lanes,
// the second's in the high halves.
template <int SB, int DB, Weigh W, KeyAt K>
QELM_AVX2 inline __m256i SixteenWeights(const AlphaSpanArgs& a, __m256i sv0, __m256i sv1, __m256i dv0, __m256i dv1,
                                        const uint8_t* sp, const uint8_t* dp, const uint8_t* mp) {
  if constexpr (WeighInLanes(W)) {
    __m256i key;
    if constexpr (K == KeyAt::kMask) {
      // Sixteen mask bytes: bytes 0-7 to the low halves, 8-15 to the high halves.
      const __m256i bytes = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mp)));
      const __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(bytes));
      const __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(bytes, 1));
      key = _mm256_or_si256(lo, _mm256_slli_epi32(hi, 16));
    } else {
      const __m256i p0 = K == KeyAt::kSource ? sv0 : dv0, p1 = K == KeyAt::kSource ? sv1 : dv1;
      key = _mm256_or_si256(_mm256_srli_epi32(p0, 24), _mm256_and_si256(_mm256_srli_epi32(p1, 8), Same32(0xFF0000)));
    }
    return WeightsFromKeys<W, K, true>(a, key);
  } else {
    const __m256i lo = BothAlphaWeights(_mm256_srli_epi32(sv0, 24), _mm256_srli_epi32(dv0, 24));
    const __m256i hi = BothAlphaWeights(_mm256_srli_epi32(sv1, 24), _mm256_srli_epi32(dv1, 24));
    (void)sp, (void)dp, (void)mp;
    return _mm256_or_si256(lo, _mm256_slli_epi32(hi, 16));
  }
}

template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
QELM_AVX2 int32_t BytesLoop(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& args) {
  const AlphaSpanArgs a = args;  // a copy that the stores cannot touch: its lanes stay in registers
  const __m256i full = Same16(255), low = Same32(0xFFFF);
  const uint32_t k = a.tint_terms;
  const TintTerms terms{Same32((k & 255) | (k >> 16 & 255) << 16), Same16(k >> 8 & 255), Same16(a.tint_rest)};
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8_t* sp = s + SB * i;
    uint8_t* dp = d + DB * i;
    const uint8_t* mp = K == KeyAt::kMask ? m + i : nullptr;
    PrefetchAhead(sp);
    PrefetchAhead<true>(dp);
    const __m256i sv0 = LoadOct<SB>(sp), dv0 = LoadOct<DB>(dp), sv1 = LoadOct<SB>(sp + 8 * SB), dv1 = LoadOct<DB>(dp + 8 * DB);
    const __m256i w = SixteenWeights<SB, DB, W, K>(a, sv0, sv1, dv0, dv1, sp, dp, mp);
    if (_mm256_testz_si256(w, w)) continue;
    const __m256i chosen = _mm256_cmpeq_epi16(w, full);
    const __m256i w0 = _mm256_and_si256(w, low), w1 = _mm256_srli_epi32(w, 16);
    __m256i out0, out1;
    if (W == Weigh::kWindow) {
      const __m256i chosen0 = _mm256_srai_epi32(_mm256_slli_epi32(chosen, 16), 16), chosen1 = _mm256_srai_epi32(chosen, 16);
      out0 = Select(chosen0, sv0, dv0), out1 = Select(chosen1, sv1, dv1);
    } else if (!Tint && _mm256_movemask_epi8(chosen) == -1) {
      out0 = sv0, out1 = sv1;
    } else {
      MixSixteen<Tint>(sv0, sv1, dv0, dv1, w0, w1, w, terms, out0, out1);
    }
    if constexpr (DB == 4 && F == Fourth::kUnion) {
      // The alpha union of both groups in 16-bit lanes, as WithFourth.
      const __m256i da = _mm256_or_si256(_mm256_srli_epi32(dv0, 24), _mm256_and_si256(_mm256_srli_epi32(dv1, 8), Same32(0xFF0000)));
      const __m256i grown = _mm256_add_epi16(da, Mul(_mm256_sub_epi16(full, da), w));
      const __m256i colour = Same32(0xFFFFFF);
      out0 = Select(colour, out0, _mm256_slli_epi32(grown, 24));
      out1 = Select(colour, out1, _mm256_slli_epi32(_mm256_and_si256(grown, Same32(0xFF0000)), 8));
    } else if constexpr (DB == 4) {
      out0 = WithFourth<F>(out0, dv0, w0), out1 = WithFourth<F>(out1, dv1, w1);
    }
    StoreOct<DB>(dp, out0);
    StoreOct<DB>(dp + 8 * DB, out1);
  }
  return i;
}

// The 8-bit value of the 5-bit field at kShift of sixteen RGB555 words, as
// Channel555.
template <int kShift>
QELM_AVX2 inline __m256i Channel(__m256i words) {
  const __m256i c = _mm256_and_si256(_mm256_srli_epi16(words, kShift), Same16(31));
  return _mm256_srli_epi16(_mm256_mullo_epi16(c, Same16(1053)), 7);
}

// One field of sixteen mixed words, in place: as Mix555Lanes,
// TintMix555Lanes and Mix5BitFieldLanes.
template <int kShift, bool Tint, bool Fields5>
QELM_AVX2 inline __m256i MixField(__m256i sv, __m256i dv, __m256i e, __m256i rest, const AlphaSpanArgs& a) {
  if constexpr (Fields5) {
    const __m256i sf = _mm256_and_si256(_mm256_srli_epi16(sv, kShift), Same16(31));
    const __m256i df = _mm256_and_si256(_mm256_srli_epi16(dv, kShift), Same16(31));
    return _mm256_slli_epi16(_mm256_add_epi16(Mul(e, sf), Mul(rest, df)), kShift);
  } else {
    __m256i x = Channel<kShift>(sv);
    if constexpr (Tint) {
      const uint32_t term = a.tint_terms >> (kShift == 10 ? 16 : kShift == 5 ? 8 : 0) & 255;
      x = _mm256_add_epi16(Same16(term), Mul(Same16(a.tint_rest), x));
    }
    const __m256i v = _mm256_srli_epi16(_mm256_add_epi16(Mul(e, x), Mul(rest, Channel<kShift>(dv))), 3);
    return _mm256_slli_epi16(v, kShift);
  }
}

template <bool Tint, bool Fields5>
QELM_AVX2 inline __m256i MixWords(__m256i sv, __m256i dv, __m256i e, const AlphaSpanArgs& a) {
  const __m256i full = Same16(255), rest = _mm256_sub_epi16(full, e);
  __m256i out = _mm256_or_si256(MixField<0, Tint, Fields5>(sv, dv, e, rest, a), MixField<5, Tint, Fields5>(sv, dv, e, rest, a));
  out = _mm256_or_si256(out, MixField<10, Tint, Fields5>(sv, dv, e, rest, a));
  if constexpr (!Tint) out = Select(_mm256_cmpeq_epi16(e, full), sv, out);
  return Select(_mm256_cmpeq_epi16(e, _mm256_setzero_si256()), dv, out);
}

// Sixteen RGB555A8 pixels as two groups of eight 3-byte pixels in 32-bit
// lanes (LoadOct<3>): their words and alpha bytes in 16-bit lanes, and back.
QELM_AVX2 inline __m256i InOrder(__m256i packed) { return _mm256_permute4x64_epi64(packed, 0xD8); }
QELM_AVX2 inline __m256i WordsOf(__m256i lo, __m256i hi) {
  return InOrder(_mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(lo, 16), 16),
                                    _mm256_srai_epi32(_mm256_slli_epi32(hi, 16), 16)));
}
QELM_AVX2 inline __m256i AlphasOf(__m256i lo, __m256i hi) {
  return InOrder(_mm256_packs_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16)));
}
QELM_AVX2 inline __m256i WithWords(__m128i words, __m256i pixels) {
  return _mm256_or_si256(_mm256_cvtepu16_epi32(words), _mm256_and_si256(pixels, Same32(0xFF0000)));
}

template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5>
QELM_AVX2 int32_t WordsLoop(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& args) {
  const AlphaSpanArgs a = args;  // a copy that the stores cannot touch: its lanes stay in registers
  const __m256i zero = _mm256_setzero_si256(), full = Same16(255);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8_t* sp = s + SB * i;
    uint8_t* dp = d + DB * i;
    const uint8_t* mp = K == KeyAt::kMask ? m + i : nullptr;
    PrefetchAhead(sp);
    PrefetchAhead<true>(dp);
    __m256i sv, dv, sa = zero, da = zero, d0 = zero, d1 = zero;
    if constexpr (SB == 3) {
      const __m256i s0 = LoadOct<3>(sp), s1 = LoadOct<3>(sp + 24);
      sv = WordsOf(s0, s1), sa = AlphasOf(s0, s1);
    } else {
      sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
    }
    if constexpr (DB == 3) {
      d0 = LoadOct<3>(dp), d1 = LoadOct<3>(dp + 24);
      dv = WordsOf(d0, d1), da = AlphasOf(d0, d1);
    } else {
      dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
    }
    __m256i w;
    if constexpr (WeighInLanes(W)) {
      w = WeightsFromKeys<W, K, true>(
          a, K == KeyAt::kSource ? sa
             : K == KeyAt::kDest ? da
                                 : _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mp))));
    } else {
      // Both alphas: the alpha bytes of the RGB555A8 pixels, as 32-bit lanes.
      auto half = [](__m256i v, auto upper) QELM_AVX2 {
        return _mm256_cvtepu16_epi32(upper ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
      };
      const __m256i lo = BothAlphaWeights(half(sa, std::false_type{}), half(da, std::false_type{}));
      const __m256i hi = BothAlphaWeights(half(sa, std::true_type{}), half(da, std::true_type{}));
      w = InOrder(_mm256_packus_epi32(lo, hi));
    }
    if (_mm256_testz_si256(w, w)) continue;
    __m256i out;
    if constexpr (W == Weigh::kWindow && !Tint) out = Select(_mm256_cmpeq_epi16(w, full), sv, dv);
    else out = MixWords<Tint, Fields5>(sv, dv, w, a);
    if constexpr (DB == 3) {
      StoreOct<3>(dp, WithWords(_mm256_castsi256_si128(out), d0));
      StoreOct<3>(dp + 24, WithWords(_mm256_extracti128_si256(out, 1), d1));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), out);
    }
  }
  return i;
}

}  // namespace

template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
int32_t AlphaBytesAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
  return BytesLoop<SB, DB, W, K, Tint, F>(d, s, m, n, a);
}
template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5>
int32_t AlphaWordsAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) {
  return WordsLoop<SB, DB, W, K, Tint, Fields5>(d, s, m, n, a);
}

// The forms the rows and the copy routines use.
#define QELM_BYTES(sb, db, w, k, tint, f)                                                                         \
  template int32_t AlphaBytesAvx2<sb, db, Weigh::w, KeyAt::k, tint, Fourth::f>(uint8_t*, const uint8_t*, \
                                                                               const uint8_t*, int32_t,  \
                                                                               const AlphaSpanArgs&);
#define QELM_WORDS(sb, db, w, k, tint, f5)                                                                          \
  template int32_t AlphaWordsAvx2<sb, db, Weigh::w, KeyAt::k, tint, f5>(uint8_t*, const uint8_t*, const uint8_t*, \
                                                                        int32_t, const AlphaSpanArgs&);
// Destination alpha and both alphas.
QELM_BYTES(3, 4, kMulAlpha, kDest, false, kKeep)
QELM_BYTES(4, 4, kMulAlpha, kDest, false, kKeep)
QELM_BYTES(4, 4, kBothAlpha, kSource, false, kKeep)
QELM_WORDS(2, 3, kMulAlpha, kDest, false, false)
QELM_WORDS(3, 3, kBothAlpha, kSource, false, false)
QELM_WORDS(2, 3, kMulAlpha, kDest, false, true)
QELM_WORDS(3, 3, kBothAlpha, kSource, false, true)
// Constant alpha from 8-bit sources onto BGRX32 (span_index_const_alpha.h).
QELM_BYTES(4, 4, kMulAlpha, kSource, false, kKeep)
// Source alpha with tint, window and threshold.
QELM_BYTES(4, 4, kMulAlpha, kSource, true, kUnion)
QELM_BYTES(4, 3, kMulAlpha, kSource, true, kKeep)
QELM_BYTES(4, 4, kWindow, kSource, false, kKeep)
QELM_BYTES(4, 3, kWindow, kSource, false, kKeep)
QELM_BYTES(4, 4, kRamp, kSource, false, kKeep)
QELM_BYTES(4, 3, kRamp, kSource, false, kKeep)
QELM_WORDS(3, 2, kMulAlpha, kSource, true, false)
QELM_WORDS(3, 2, kWindow, kSource, false, false)
QELM_WORDS(3, 2, kRamp, kSource, false, false)
QELM_WORDS(3, 2, kRamp, kSource, false, true)
// Their mask-plane forms.
QELM_BYTES(3, 3, kMulAlpha, kMask, true, kKeep)
QELM_BYTES(3, 4, kMulAlpha, kMask, true, kUnion)
QELM_BYTES(4, 3, kMulAlpha, kMask, true, kKeep)
QELM_BYTES(4, 4, kMulAlpha, kMask, true, kUnion)
QELM_BYTES(3, 3, kWindow, kMask, false, kKeep)
QELM_BYTES(3, 4, kWindow, kMask, false, kKeep)
QELM_BYTES(4, 3, kWindow, kMask, false, kKeep)
QELM_BYTES(4, 4, kWindow, kMask, false, kKeep)
QELM_BYTES(4, 4, kWindow, kMask, false, kWhole)
QELM_BYTES(3, 3, kRamp, kMask, false, kKeep)
QELM_BYTES(3, 4, kRamp, kMask, false, kKeep)
QELM_BYTES(4, 3, kRamp, kMask, false, kKeep)
QELM_BYTES(4, 4, kRamp, kMask, false, kKeep)
QELM_WORDS(2, 2, kMulAlpha, kMask, true, false)
QELM_WORDS(2, 2, kWindow, kMask, false, false)
QELM_WORDS(2, 2, kRamp, kMask, false, false)
QELM_WORDS(2, 2, kRamp, kMask, false, true)
#undef QELM_BYTES
#undef QELM_WORDS

}  // namespace qelm::kernels

#endif
