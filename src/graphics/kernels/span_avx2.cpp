// The AVX2 form of the key copies of span_key_select.h (the loop of
// key_select_lanes.h on 256-bit registers), built for AVX2 function by
// function and called only where the processor has it, and the one
// decision whether to run the AVX2 spans.
#include <cstring>

#include "graphics/kernels/span_key_select.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/lane_basics.h"

#define QELM_AVX2 __attribute__((target("avx2")))

namespace qelm::kernels::avx2_key_select {

struct Lanes : BasicLanes256 {
  template <int B>
  QELM_AVX2 static T Eq(T a, T b) {
    if constexpr (B == 4) return _mm256_cmpeq_epi32(a, b);
    else if constexpr (B == 2) return _mm256_cmpeq_epi16(a, b);
    else return _mm256_cmpeq_epi8(a, b);
  }
  QELM_AVX2 static T Select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
};

}  // namespace qelm::kernels::avx2_key_select

#define QELM_LANES_NS avx2_key_select
#define QELM_LANES_TARGET QELM_AVX2
#include "graphics/kernels/key_select_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

namespace {

template <bool DstKey>
int32_t KeySelectRunsOf(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int bytes) {
  using avx2_key_select::KeySelectLoop;
  using L = avx2_key_select::Lanes;
  if (bytes == 4) return KeySelectLoop<L, 4, DstKey>(d, s, n, key);
  if (bytes == 2) return KeySelectLoop<L, 2, DstKey>(d, s, n, key);
  return KeySelectLoop<L, 1, DstKey>(d, s, n, key);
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
