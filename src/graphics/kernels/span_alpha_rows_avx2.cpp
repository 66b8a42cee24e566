// The spans of span_alpha_rows.h with AVX2: the loops of
// span_alpha_lanes.h on 256-bit registers, sixteen pixels (sixteen RGB555
// words) a step. Built for AVX2 function by function; called only where
// the processor has it.
#include "graphics/kernels/span_alpha_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/lane_basics.h"
#include "graphics/kernels/span_alpha_forms.h"

namespace qelm::kernels::avx2_alpha_span {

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

// Sixteen pixels as two groups of eight in 32-bit lanes.
struct Sixteen {
  __m256i lo, hi;
};

// The operations of the alpha-row loops (span_alpha_lanes.h) on AVX2
// registers. The colour-byte loop takes sixteen pixels a step, two groups
// of eight in 32-bit lanes, with their weights in the 16-bit lanes of one
// register (the first group's in the low halves of the 32-bit lanes, the
// second's in the high halves); the word loop sixteen RGB555 words. The
// both-alpha weights are worked out in floats (BothAlphaWeights).
struct Lanes : BasicLanes256 {
  using T = __m256i;
  using Pixels = Sixteen;
  static constexpr int kPixels = 16, kWords = 16;
  static constexpr bool kPixelWeights16 = true;
  // The source and destination lines 1 KB ahead are asked for, which large
  // planes otherwise wait on.
  static constexpr bool kPrefetches = true;

  template <bool Lanes16>
  QELM_AVX2 static T Greater(T a, T b) { return Lanes16 ? _mm256_cmpgt_epi16(a, b) : _mm256_cmpgt_epi32(a, b); }
  QELM_AVX2 static T Mul(T w, T v) { return avx2_alpha_span::Mul(w, v); }
  QELM_AVX2 static T Eq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
  QELM_AVX2 static T Select(T m, T a, T b) { return avx2_alpha_span::Select(m, a, b); }
  // The 8-bit value of the 5-bit field at kShift of RGB555 words, as Channel555.
  template <int kShift>
  QELM_AVX2 static T Channel(T words) {
    const T c = _mm256_and_si256(_mm256_srli_epi16(words, kShift), Same16(31));
    return _mm256_srli_epi16(_mm256_mullo_epi16(c, Same16(1053)), 7);
  }
  QELM_AVX2 static bool AllZero(T w) { return _mm256_testz_si256(w, w); }
  QELM_AVX2 static bool AllSet(T m) { return _mm256_movemask_epi8(m) == -1; }

  // Colour bytes.
  template <int B>
  QELM_AVX2 static Pixels LoadPixels(const uint8_t* p) { return {LoadOct<B>(p), LoadOct<B>(p + 8 * B)}; }
  template <int B>
  QELM_AVX2 static void StorePixels(uint8_t* p, Pixels v) {
    StoreOct<B>(p, v.lo);
    StoreOct<B>(p + 8 * B, v.hi);
  }
  template <KeyAt K>
  QELM_AVX2 static T PixelKeys(const Pixels& sv, const Pixels& dv, const uint8_t* mp) {
    if constexpr (K == KeyAt::kMask) {
      // Sixteen mask bytes: bytes 0-7 to the low halves, 8-15 to the high halves.
      const T bytes = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mp)));
      const T lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(bytes));
      const T hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(bytes, 1));
      return _mm256_or_si256(lo, _mm256_slli_epi32(hi, 16));
    } else {
      const Pixels& p = K == KeyAt::kSource ? sv : dv;
      return HighHalvesOf(_mm256_srli_epi32(p.lo, 24), _mm256_srli_epi32(p.hi, 8));
    }
  }
  template <int SB, int DB>
  QELM_AVX2 static T BothAlphaOfPixels(const Pixels& sv, const Pixels& dv, const uint8_t*, const uint8_t*) {
    const T lo = BothAlphaWeights(_mm256_srli_epi32(sv.lo, 24), _mm256_srli_epi32(dv.lo, 24));
    const T hi = BothAlphaWeights(_mm256_srli_epi32(sv.hi, 24), _mm256_srli_epi32(dv.hi, 24));
    return _mm256_or_si256(lo, _mm256_slli_epi32(hi, 16));
  }
  QELM_AVX2 static T FullPixelWeights(T w) { return _mm256_cmpeq_epi16(w, Same16(255)); }
  QELM_AVX2 static Pixels Choose(T chosen, const Pixels& sv, const Pixels& dv) {
    const T chosen0 = _mm256_srai_epi32(_mm256_slli_epi32(chosen, 16), 16), chosen1 = _mm256_srai_epi32(chosen, 16);
    return {Select(chosen0, sv.lo, dv.lo), Select(chosen1, sv.hi, dv.hi)};
  }
  QELM_AVX2 static T HighHalvesOf(T a, T b) { return _mm256_blend_epi16(a, b, 0xAA); }
  // A group's weights in both halves of their pixels' lanes or the low
  // half, by one shuffle (GroupWeightOrder).
  template <int kGroup, bool kBoth>
  QELM_AVX2 static T GroupWeights(T w) {
    const __m128i order = alpha_span::GroupWeightOrder<kGroup, kBoth>();
    return _mm256_shuffle_epi8(w, _mm256_set_m128i(order, order));
  }
  template <Fourth F>
  QELM_AVX2 static Pixels WithFourthOf(const Pixels& out, const Pixels& dv, T w) {
    if constexpr (F == Fourth::kUnion) {
      // The alpha union of both groups in 16-bit lanes, as WithFourth.
      const T da = Or(_mm256_srli_epi32(dv.lo, 24), And(_mm256_srli_epi32(dv.hi, 8), Same32(0xFF0000)));
      const T grown = _mm256_add_epi16(da, Mul(_mm256_sub_epi16(Same16(255), da), w));
      const T colour = Same32(0xFFFFFF);
      return {Select(colour, out.lo, _mm256_slli_epi32(grown, 24)),
              Select(colour, out.hi, _mm256_slli_epi32(_mm256_and_si256(grown, Same32(0xFF0000)), 8))};
    } else {
      return {WithFourth<F>(out.lo, dv.lo, w), WithFourth<F>(out.hi, dv.hi, w)};
    }
  }

  // RGB555A8 pixels: eight in 32-bit lanes, sixteen words and alpha bytes
  // in 16-bit lanes (the packs work within halves; the permute puts the
  // lanes back in order).
  template <int B>
  QELM_AVX2 static T LoadPacked(const uint8_t* p) { return LoadOct<B>(p); }
  template <int B>
  QELM_AVX2 static void StorePacked(uint8_t* p, T v) { StoreOct<B>(p, v); }
  QELM_AVX2 static T InOrder(T packed) { return _mm256_permute4x64_epi64(packed, 0xD8); }
  // The low or high eight 16-bit lanes widened to 32-bit lanes.
  QELM_AVX2 static T WordsLo(T v) { return _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)); }
  QELM_AVX2 static T WordsHi(T v) { return _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)); }
  QELM_AVX2 static T WordsOf(T lo, T hi) {
    return InOrder(_mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(lo, 16), 16),
                                      _mm256_srai_epi32(_mm256_slli_epi32(hi, 16), 16)));
  }
  QELM_AVX2 static T Low16Of(T lo, T hi) { return WordsOf(lo, hi); }
  QELM_AVX2 static T AlphasOf(T lo, T hi) {
    return InOrder(_mm256_packs_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16)));
  }
  QELM_AVX2 static T WithWords(__m128i words, T pixels) {
    return _mm256_or_si256(_mm256_cvtepu16_epi32(words), _mm256_and_si256(pixels, Same32(0xFF0000)));
  }
  QELM_AVX2 static T LowWordsWith(T words, T pixels) { return WithWords(_mm256_castsi256_si128(words), pixels); }
  QELM_AVX2 static T HighWordsWith(T words, T pixels) { return WithWords(_mm256_extracti128_si256(words, 1), pixels); }
  QELM_AVX2 static T MaskWords(const uint8_t* mp) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mp)));
  }
  // Both alphas: the alpha bytes of the RGB555A8 pixels as 32-bit lanes.
  template <int SB, int DB>
  QELM_AVX2 static T BothAlphaOfWords(T sa, T da, const uint8_t*, const uint8_t*) {
    const T lo = BothAlphaWeights(WordsLo(sa), WordsLo(da)), hi = BothAlphaWeights(WordsHi(sa), WordsHi(da));
    return InOrder(_mm256_packus_epi32(lo, hi));
  }
};

}  // namespace qelm::kernels::avx2_alpha_span

#define QELM_LANES_NS avx2_alpha_span
#define QELM_LANES_TARGET QELM_AVX2
#include "graphics/kernels/span_alpha_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

// The loops for the forms the rows and the copy routines use.
#define QELM_ALPHA_BYTES_FN AlphaBytesAvx2
#define QELM_ALPHA_WORDS_FN AlphaWordsAvx2
QELM_ALPHA_SPAN_ENTRIES(avx2_alpha_span, QELM_ALPHA_BYTES_FORM, QELM_ALPHA_WORDS_FORM)
#undef QELM_ALPHA_BYTES_FN
#undef QELM_ALPHA_WORDS_FN

}  // namespace qelm::kernels

#endif
