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

}  // namespace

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
bool HasAvx2Spans() { return false; }
void UseAvx2Spans(bool) {}
}  // namespace qelm::kernels

#endif
