// The P8A8 loop of span_index_dst_alpha_lanes.h with AVX-512 (F, BW and
// VBMI for the byte permutes), sixteen pixels a step.
#include "graphics/kernels/span_index_dst_alpha.h"

#if defined(__x86_64__) || defined(__i386__)
#include "graphics/kernels/avx512_intrinsics.h"

#define QELM_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace qelm::kernels::avx512_index_dst_alpha {

// The colour channels of sixteen pixels in 32-bit lanes: B | R << 16, and G.
struct Channels {
  __m512i br, g;
};

// A colour table held as three planes of 256 channel bytes, four
// registers each, looked up sixteen indices at a time by byte permutes:
// entries 0-127 and 128-255 each by a two-register permute, chosen by the
// index's top bit.
struct Palette {
  __m512i plane[3][4];
  QELM_AVX512 explicit Palette(const uint32_t* p) {
    for (int c = 0; c < 3; ++c)
      for (int q = 0; q < 4; ++q) {
        __m128i bytes[4];
        for (int k = 0; k < 4; ++k) {
          const __m512i entries = _mm512_loadu_si512(p + 64 * q + 16 * k);
          bytes[k] = _mm512_cvtepi32_epi8(_mm512_srli_epi32(entries, 8 * c));
        }
        const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(bytes[0]), bytes[1], 1);
        const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(bytes[2]), bytes[3], 1);
        plane[c][q] = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
      }
  }
  QELM_AVX512 Channels Of(__m512i index) const {
    const __m512i bytes = _mm512_castsi128_si512(_mm512_cvtepi32_epi8(index));
    const __mmask64 high = _mm512_movepi8_mask(bytes);
    __m512i c[3];
    for (int k = 0; k < 3; ++k) {
      const __m512i lo = _mm512_permutex2var_epi8(plane[k][0], bytes, plane[k][1]);
      const __m512i hi = _mm512_permutex2var_epi8(plane[k][2], bytes, plane[k][3]);
      c[k] = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(_mm512_mask_blend_epi8(high, lo, hi)));
    }
    return {_mm512_or_si512(c[0], _mm512_slli_epi32(c[2], 16)), c[1]};
  }
};

struct Lanes : BasicLanes512 {
  using Channels = avx512_index_dst_alpha::Channels;
  using Palette = avx512_index_dst_alpha::Palette;
  static constexpr int32_t kLanes = 16;
  QELM_AVX512 static T WordsIn(const uint8_t* p) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  QELM_AVX512 static T BytesIn(const uint8_t* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  QELM_AVX512 static T Gather1(const uint8_t* base, T offset) { return _mm512_i32gather_epi32(offset, base, 1); }
  QELM_AVX512 static T Srlv(T v, T counts) { return _mm512_srlv_epi32(v, counts); }
  // Each lane's low half times m's low half plus its high half times m's.
  QELM_AVX512 static T MaddPairs(T v, T m) { return _mm512_madd_epi16(v, m); }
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
#define QELM_INDEX_DST_ALPHA_FN IndexUnderP8A8Avx512
#define QELM_LANES_TARGET QELM_AVX512
#include "graphics/kernels/span_index_dst_alpha_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS
#undef QELM_INDEX_DST_ALPHA_FN

namespace qelm::kernels {

namespace {
const bool kProcessorHasAvx512Vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                     __builtin_cpu_supports("avx512vbmi");
}  // namespace

bool HasAvx512IndexDstAlpha() { return kProcessorHasAvx512Vbmi && HasAvx512AlphaSpans(); }


}  // namespace qelm::kernels

#else

namespace qelm::kernels {
bool HasAvx512IndexDstAlpha() { return false; }
int32_t IndexUnderP8A8Avx512(uint8_t*, const uint8_t*, int32_t, uint32_t, const uint32_t*, const uint32_t*) {
  return 0;
}
}  // namespace qelm::kernels

#endif
