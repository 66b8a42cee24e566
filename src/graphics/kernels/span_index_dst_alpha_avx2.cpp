// The gathered P8A8 loop of span_index_dst_alpha_lanes.h with AVX2, eight
// pixels a step.
#include "graphics/kernels/span_index_dst_alpha.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/lane_basics.h"

#define QELM_AVX2 __attribute__((target("avx2")))

namespace qelm::kernels::avx2_index_dst_alpha {

// The colour channels of eight pixels in 32-bit lanes: B | R << 16, and G.
struct Channels {
  __m256i br, g;
};

// A colour table looked up by gathering each entry.
struct Palette {
  const uint32_t* entries;
  explicit Palette(const uint32_t* p) : entries(p) {}
  QELM_AVX2 Channels Of(__m256i index) const {
    const __m256i colour = _mm256_i32gather_epi32(reinterpret_cast<const int*>(entries), index, 4);
    return {_mm256_and_si256(colour, _mm256_set1_epi32(0xFF00FF)),
            _mm256_and_si256(_mm256_srli_epi32(colour, 8), _mm256_set1_epi32(255))};
  }
};

struct Lanes : BasicLanes256 {
  using Channels = avx2_index_dst_alpha::Channels;
  using Palette = avx2_index_dst_alpha::Palette;
  static constexpr int32_t kLanes = 8;
  QELM_AVX2 static T WordsIn(const uint8_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  QELM_AVX2 static T BytesIn(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  QELM_AVX2 static T Gather1(const uint8_t* base, T offset) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offset, 1);
  }
  QELM_AVX2 static T Srlv(T v, T counts) { return _mm256_srlv_epi32(v, counts); }
  // Each lane's low half times m's low half plus its high half times m's.
  QELM_AVX2 static T MaddPairs(T v, T m) { return _mm256_madd_epi16(v, m); }
  // x where a == b, else y.
  QELM_AVX2 static T SelectEq32(T a, T b, T x, T y) { return _mm256_blendv_epi8(y, x, _mm256_cmpeq_epi32(a, b)); }
  // The low halves of the eight lanes (each below 65536) as eight words.
  QELM_AVX2 static void StoreWords(uint8_t* p, T v) {
    const T packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
  }
};

}  // namespace qelm::kernels::avx2_index_dst_alpha

#define QELM_LANES_NS avx2_index_dst_alpha
#define QELM_INDEX_DST_ALPHA_FN IndexUnderP8A8Avx2
#define QELM_LANES_TARGET QELM_AVX2
#include "graphics/kernels/span_index_dst_alpha_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS
#undef QELM_INDEX_DST_ALPHA_FN

#else

namespace qelm::kernels {
int32_t IndexUnderP8A8Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, const uint32_t*, const uint32_t*) { return 0; }
}  // namespace qelm::kernels

#endif
