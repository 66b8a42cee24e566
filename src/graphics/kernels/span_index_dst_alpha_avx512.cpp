// The gathered P8A8 loop of span_index_dst_alpha_lanes.h with AVX-512 (F
// and BW), sixteen pixels a step.
#include "graphics/kernels/span_index_dst_alpha.h"

#if defined(__x86_64__) || defined(__i386__)
#include "graphics/kernels/avx512_intrinsics.h"

#define QELM_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace qelm::kernels::avx512_index_dst_alpha {

struct Lanes : BasicLanes512 {
  static constexpr int32_t kLanes = 16;
  QELM_AVX512 static T WordsIn(const uint8_t* p) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  QELM_AVX512 static T BytesIn(const uint8_t* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  QELM_AVX512 static T Gather4(const uint32_t* base, T index) { return _mm512_i32gather_epi32(index, base, 4); }
  QELM_AVX512 static T Gather1(const uint8_t* base, T offset) { return _mm512_i32gather_epi32(offset, base, 1); }
  QELM_AVX512 static T Srlv(T v, T counts) { return _mm512_srlv_epi32(v, counts); }
  // x where a == b, else y.
  QELM_AVX512 static T SelectEq32(T a, T b, T x, T y) {
    return _mm512_mask_blend_epi32(_mm512_cmpeq_epi32_mask(a, b), y, x);
  }
  // The low halves of the sixteen lanes as sixteen words.
  QELM_AVX512 static void StoreWords(uint8_t* p, T v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(v));
  }
};

}  // namespace qelm::kernels::avx512_index_dst_alpha

#define QELM_LANES_NS avx512_index_dst_alpha
#define QELM_LANES_TARGET QELM_AVX512
#include "graphics/kernels/span_index_dst_alpha_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

int32_t IndexUnderP8A8Avx512(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* src_palette,
                             const uint32_t* dst_palette) {
  return avx512_index_dst_alpha::IndexUnderP8A8Loop<avx512_index_dst_alpha::Lanes>(d, s, n, alpha, src_palette,
                                                                                 dst_palette);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t IndexUnderP8A8Avx512(uint8_t*, const uint8_t*, int32_t, uint32_t, const uint32_t*, const uint32_t*) {
  return 0;
}
}  // namespace qelm::kernels

#endif
