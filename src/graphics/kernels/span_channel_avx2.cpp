// The loops of span_channel_lanes.h with AVX2, sixteen 16-bit or eight
// 32-bit lanes to a register. Built for AVX2 function by function; called
// only where the processor has it.
#include "graphics/kernels/span_channel.h"
#include "graphics/kernels/span_key_runs.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include "graphics/kernels/lane_basics.h"

#define QELM_AVX2 __attribute__((target("avx2")))

namespace qelm::kernels::avx2_lanes {

// The operations of sse2_lanes::Lanes on 256-bit registers; the unpacking
// and packing work within each 128-bit half, which keeps every byte in its
// place through a widen, compute, pack round.
struct Lanes : BasicLanes256 {
  using T = __m256i;
  static constexpr int kBytes = 32;
  static constexpr bool kGathers = true;
  // The bytes table[index] of 32-bit lanes: each gathered as the aligned
  // word that holds it (so no read leaves the table) and shifted down.
  QELM_AVX2 static T Gather(const uint32_t* table, T index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
  }
  QELM_AVX2 static T GatherBytes(const uint8_t* table, T index) {
    const T word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), _mm256_srli_epi32(index, 2), 4);
    const T shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(255));
  }
  // m ? a : b, bit for bit (the channel masks of RGB555 cut bytes).
  QELM_AVX2 static T Select(T m, T a, T b) { return _mm256_or_si256(_mm256_and_si256(m, a), _mm256_andnot_si256(m, b)); }
  // M(w, v) as sse2_lanes::Lanes::Mul.
  QELM_AVX2 static T Mul(T w, T v) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(w, v), _mm256_set1_epi16(129)), _mm256_set1_epi16(257));
  }
  QELM_AVX2 static T Madd16(T a, T b) { return _mm256_madd_epi16(a, b); }
  QELM_AVX2 static T Lo8(T v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
  QELM_AVX2 static T Hi8(T v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
  QELM_AVX2 static T WordsLo(T v) { return _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)); }
  QELM_AVX2 static T WordsHi(T v) { return _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)); }
  QELM_AVX2 static T Pack16(T lo, T hi) { return _mm256_packus_epi16(lo, hi); }
  // The pack works within halves; the permute puts the lanes back in order.
  QELM_AVX2 static T Pack32(T lo, T hi) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8); }
  // Byte shuffles where SSE2 shifts and unpacks.
  QELM_AVX2 static T WeightsLo(T e) {
    return _mm256_shuffle_epi8(e, _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, 0, -1, 0,
                                                   -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1));
  }
  QELM_AVX2 static T WeightsHi(T e) {
    return _mm256_shuffle_epi8(e, _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1, 8, -1,
                                                   8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1));
  }
  QELM_AVX2 static T Spread3(T v) {
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0, -1,
                                                   4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1));
  }
  QELM_AVX2 static T CmpEq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
  QELM_AVX2 static T CmpEq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
  QELM_AVX2 static bool AllSet(T m) { return _mm256_movemask_epi8(m) == -1; }
  QELM_AVX2 static bool AllEqual32(T a, T b) { return AllSet(CmpEq32(a, b)); }
  QELM_AVX2 static bool AllZero(T v) { return _mm256_testz_si256(v, v); }
  QELM_AVX2 static T Bytes32(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  QELM_AVX2 static T Bytes16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
};

}  // namespace qelm::kernels::avx2_lanes

#define QELM_LANES_NS avx2_lanes
#define QELM_LANES_TARGET QELM_AVX2
#include "graphics/kernels/span_channel_lanes.h"

namespace qelm::kernels {

int32_t SelectBytesAvx2(uint8_t* d, const uint8_t* s, int32_t bytes, const uint8_t* pattern) {
  return avx2_lanes::SelectBytes(d, s, bytes, pattern, 0);
}
int32_t CoverageFill32Avx2(uint8_t* d, const uint8_t* c, int32_t n, uint32_t alpha, uint32_t fill) {
  return avx2_lanes::CoverageFill32(d, c, n, alpha, fill);
}
int32_t CoverageFill16Avx2(uint8_t* d, const uint8_t* c, int32_t n, uint32_t alpha, uint32_t fill) {
  return avx2_lanes::CoverageFill16(d, c, n, alpha, fill);
}
int32_t LumaTint32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t rest_amount, uint32_t tint) {
  return avx2_lanes::LumaTint32(d, s, n, alpha, rest_amount, tint);
}
int32_t Lut32Avx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha) {
  return avx2_lanes::Lut32(d, s, n, lut, alpha);
}
int32_t LutAlpha32Avx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha) {
  return avx2_lanes::LutAlpha32(d, s, n, lut, alpha);
}
int32_t LumaTint16Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* tints) {
  return avx2_lanes::LumaTint16(d, s, n, alpha, tints);
}
int32_t Lut16Avx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha) {
  return avx2_lanes::Lut16(d, s, n, lut, alpha);
}
int32_t LutAlpha16Avx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha,
                       const uint32_t* palette) {
  return avx2_lanes::LutAlpha16(d, s, n, lut, alpha, palette);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t SelectBytesAvx2(uint8_t*, const uint8_t*, int32_t, const uint8_t*) { return 0; }
int32_t CoverageFill32Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t) { return 0; }
int32_t CoverageFill16Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t) { return 0; }
int32_t LumaTint32Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t Lut32Avx2(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t) { return 0; }
int32_t LutAlpha32Avx2(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t) { return 0; }
int32_t LumaTint16Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, const uint32_t*) { return 0; }
int32_t Lut16Avx2(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t) { return 0; }
int32_t LutAlpha16Avx2(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t, const uint32_t*) { return 0; }
}  // namespace qelm::kernels

#endif

#include "graphics/kernels/span_channel_bgr_avx2.h"
