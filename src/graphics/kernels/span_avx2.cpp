// The spans that have an AVX2 form, and the one decision whether to run
// them. Each function is built for AVX2 on its own and called only where
// the processor has it.
#include <cstring>

#include "graphics/kernels/span_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

namespace {

// KeySelectSpan's loop, 32 bytes at a time.
template <int B, bool DstKey>
__attribute__((target("avx2"))) int32_t KeySelectRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  constexpr uint32_t kCompared = B == 4 ? 0xFFFFFFu : B == 2 ? 0xFFFFu : 0xFFu;
  constexpr uint32_t kRepeat = B == 1 ? 0x01010101u : B == 2 ? 0x10001u : 1u;
  const __m256i compared = _mm256_set1_epi32(static_cast<int>(kCompared * kRepeat));
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key * kRepeat));
  int32_t i = 0;
  for (; i + 32 / B <= n; i += 32 / B) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + B * i));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + B * i));
    const __m256i c = _mm256_and_si256(DstKey ? dv : sv, compared);
    __m256i hit;
    if constexpr (B == 4) hit = _mm256_cmpeq_epi32(c, k);
    else if constexpr (B == 2) hit = _mm256_cmpeq_epi16(c, k);
    else hit = _mm256_cmpeq_epi8(c, k);
    // DstKey: the source where the destination is the key; else where the source is not.
    const __m256i out = DstKey ? _mm256_blendv_epi8(dv, sv, hit) : _mm256_blendv_epi8(sv, dv, hit);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + B * i), out);
  }
  return i;
}

template <bool DstKey>
int32_t KeySelectRunsOf(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int bytes) {
  if (bytes == 4) return KeySelectRuns<4, DstKey>(d, s, n, key);
  if (bytes == 2) return KeySelectRuns<2, DstKey>(d, s, n, key);
  return KeySelectRuns<1, DstKey>(d, s, n, key);
}

// M(w, v) on sixteen 16-bit lanes, as MulLanes.
__attribute__((target("avx2"))) inline __m256i MulLanes256(__m256i w, __m256i v) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(w, v), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

}  // namespace

__attribute__((target("avx2"))) int32_t ConstMixBytesAvx2(uint8_t* d, const uint8_t* s, int32_t bytes,
                                                          uint32_t alpha) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i w = _mm256_set1_epi16(static_cast<short>(alpha)), rest = _mm256_set1_epi16(static_cast<short>(255 - alpha));
  int32_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i lo = _mm256_add_epi16(MulLanes256(w, _mm256_unpacklo_epi8(sv, zero)),
                                        MulLanes256(rest, _mm256_unpacklo_epi8(dv, zero)));
    const __m256i hi = _mm256_add_epi16(MulLanes256(w, _mm256_unpackhi_epi8(sv, zero)),
                                        MulLanes256(rest, _mm256_unpackhi_epi8(dv, zero)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}

int32_t KeySelectAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int bytes, bool dst_key) {
  return dst_key ? KeySelectRunsOf<true>(d, s, n, key, bytes) : KeySelectRunsOf<false>(d, s, n, key, bytes);
}

namespace {
const bool kProcessorHasAvx2 = __builtin_cpu_supports("avx2");
bool avx2_spans = kProcessorHasAvx2;
}  // namespace

bool HasAvx2Spans() { return avx2_spans; }
void UseAvx2Spans(bool on) { avx2_spans = on && kProcessorHasAvx2; }

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t KeySelectAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t, int, bool) { return 0; }
int32_t ConstMixBytesAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t) { return 0; }
bool HasAvx2Spans() { return false; }
void UseAvx2Spans(bool) {}
}  // namespace qelm::kernels

#endif
