// The RGB555 source-alpha and mask spans sixteen pixels at a time with
// AVX2: lane for lane the arithmetic of span_src_alpha_555.h. Built for AVX2
// function by function; called only where the processor has it.
#include "graphics/kernels/span_src_alpha_555.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/avx2_lanes.h"

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

// The 5-bit field at `shift` of sixteen words, widened to 8 bits for
// kChannels: c x 255 / 31 truncated, which is (c x 1053) >> 7 (as
// Channel555). Green and red are widened in place by the high half of the
// product: the field at bit 5 times 16847, or at bit 10 times 1053 and
// halved, give the same value for every c in 0..31.
template <Mix555 kHow, int shift>
[[gnu::always_inline]] QELM_AVX2 inline __m256i Field(__m256i words) {
  if constexpr (kHow == Mix555::kChannels && shift == 5) {
    return _mm256_mulhi_epu16(_mm256_and_si256(words, _mm256_set1_epi16(31 << 5)), _mm256_set1_epi16(16847));
  } else if constexpr (kHow == Mix555::kChannels && shift == 10) {
    const __m256i c = _mm256_and_si256(words, _mm256_set1_epi16(31 << 10));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(c, _mm256_set1_epi16(1053)), 1);
  } else {
    const __m256i c = _mm256_and_si256(_mm256_srli_epi16(words, shift), _mm256_set1_epi16(31));
    if constexpr (kHow == Mix555::kChannels) return _mm256_srli_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(1053)), 7);
    else return c;
  }
}

template <Mix555 kHow, int shift>
[[gnu::always_inline]] QELM_AVX2 inline __m256i MixedField(__m256i sv, __m256i dv, __m256i e, __m256i rest) {
  __m256i v = _mm256_add_epi16(MulLanesAvx2(e, Field<kHow, shift>(sv)), MulLanesAvx2(rest, Field<kHow, shift>(dv)));
  if constexpr (kHow == Mix555::kChannels) v = _mm256_srli_epi16(v, 3);
  return _mm256_slli_epi16(v, shift);
}

// Sixteen words mixed by the weights e; where every weight is 0 or every
// one is 255 the mixing is skipped.
template <Mix555 kHow>
[[gnu::always_inline]] QELM_AVX2 inline __m256i Mix(__m256i sv, __m256i dv, __m256i e) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i whole = _mm256_cmpeq_epi16(e, full), none = _mm256_cmpeq_epi16(e, _mm256_setzero_si256());
  if (_mm256_movemask_epi8(whole) == -1) return sv;
  if (_mm256_movemask_epi8(none) == -1) return dv;
  const __m256i rest = _mm256_sub_epi16(full, e);
  __m256i out = _mm256_or_si256(_mm256_or_si256(MixedField<kHow, 10>(sv, dv, e, rest), MixedField<kHow, 5>(sv, dv, e, rest)),
                                MixedField<kHow, 0>(sv, dv, e, rest));
  out = _mm256_blendv_epi8(out, sv, whole);
  return _mm256_blendv_epi8(out, dv, none);
}

QELM_AVX2 inline __m256i LoadWords(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
QELM_AVX2 inline void StoreWords(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

template <Mix555 kHow>
QELM_AVX2 int32_t SrcAlphaRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha) {
  const __m256i a = _mm256_set1_epi16(static_cast<short>(alpha));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i sv, sa;
    GatherRgb555A8Avx2(s + 3 * i, sv, sa);
    const __m256i e = alpha == 255 ? sa : MulLanesAvx2(a, sa);  // M(255, v) = v
    StoreWords(d + 2 * i, Mix<kHow>(sv, LoadWords(d + 2 * i), e));
  }
  return i;
}

template <Mix555 kHow>
QELM_AVX2 int32_t MaskRuns(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  const __m256i a = _mm256_set1_epi16(static_cast<short>(alpha));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i mv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)));
    const __m256i e = alpha == 255 ? mv : MulLanesAvx2(a, mv);
    StoreWords(d + 2 * i, Mix<kHow>(LoadWords(s + 2 * i), LoadWords(d + 2 * i), e));
  }
  return i;
}

// One channel of SrcAlphaBgraTo555Span: M(e, s) + M(255 - e, d), its top
// five bits put at `shift`.
template <int shift>
[[gnu::always_inline]] QELM_AVX2 inline __m256i MixedBgraChannel(__m256i s, __m256i dv, __m256i e, __m256i rest) {
  const __m256i v = _mm256_add_epi16(MulLanesAvx2(e, s), MulLanesAvx2(rest, Field<Mix555::kChannels, shift>(dv)));
  return _mm256_slli_epi16(_mm256_srli_epi16(v, 3), shift);
}

}  // namespace

QELM_AVX2 int32_t SrcAlphaBgraTo555Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha) {
  const __m256i a = _mm256_set1_epi16(static_cast<short>(alpha)), full = _mm256_set1_epi16(255);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i + 32));
    // The destination words in the order of the pack (an exchange of the middle quarters).
    const __m256i dv = _mm256_permute4x64_epi64(LoadWords(d + 2 * i), 0xD8);
    const __m256i sa = BgraBytesAvx2<24>(lo, hi);
    const __m256i none = _mm256_cmpeq_epi16(sa, _mm256_setzero_si256());
    if (_mm256_movemask_epi8(none) == -1) continue;
    const __m256i e = alpha == 255 ? sa : MulLanesAvx2(a, sa), rest = _mm256_sub_epi16(full, e);
    __m256i out = _mm256_or_si256(MixedBgraChannel<0>(BgraBytesAvx2<0>(lo, hi), dv, e, rest),
                                  MixedBgraChannel<5>(BgraBytesAvx2<8>(lo, hi), dv, e, rest));
    out = _mm256_or_si256(out, MixedBgraChannel<10>(BgraBytesAvx2<16>(lo, hi), dv, e, rest));
    out = _mm256_blendv_epi8(out, dv, _mm256_cmpeq_epi16(e, _mm256_setzero_si256()));
    StoreWords(d + 2 * i, _mm256_permute4x64_epi64(out, 0xD8));
  }
  return i;
}

int32_t SrcAlpha555Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, Mix555 how) {
  return how == Mix555::kChannels ? SrcAlphaRuns<Mix555::kChannels>(d, s, n, alpha)
                                  : SrcAlphaRuns<Mix555::kFields>(d, s, n, alpha);
}

int32_t MaskMix555Avx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha, Mix555 how) {
  return how == Mix555::kChannels ? MaskRuns<Mix555::kChannels>(d, s, m, n, alpha)
                                  : MaskRuns<Mix555::kFields>(d, s, m, n, alpha);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t SrcAlpha555Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, Mix555) { return 0; }
int32_t MaskMix555Avx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint32_t, Mix555) { return 0; }
int32_t SrcAlphaBgraTo555Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif
