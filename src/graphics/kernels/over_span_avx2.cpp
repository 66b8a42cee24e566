// The over composite eight pixels at a time with AVX2: the loops of
// over_span_lanes.h on 256-bit registers, the products of the numerator
// formed in integer lanes (exact below 2^24 either way). Built for AVX2
// function by function; called only where the processor has it.
#include "graphics/kernels/over_columns_span.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/avx2_lanes.h"
#include "graphics/kernels/lane_basics.h"

#define QELM_AVX2 __attribute__((target("avx2")))

namespace qelm::kernels::avx2_over {

struct Lanes : BasicLanes256 {
  using T = __m256i;
  using F = __m256;
  static constexpr int kPixels = 8;
  static constexpr bool kLooksUp = true;
  QELM_AVX2 static T AlphaOf(T v) { return _mm256_srli_epi32(v, 24); }
  QELM_AVX2 static T Times256(T v) { return _mm256_slli_epi32(v, 8); }
  QELM_AVX2 static T Over256(T v) { return _mm256_srli_epi32(v, 8); }
  QELM_AVX2 static T Eq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
  QELM_AVX2 static T Select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
  QELM_AVX2 static T ClearWhere(T m, T v) { return _mm256_andnot_si256(m, v); }
  QELM_AVX2 static bool NoneSet(T v, T bits) { return _mm256_testz_si256(v, bits); }
  // Colour channel c of each pixel: its byte moved to the bottom of the
  // 32-bit lane, the rest cleared.
  template <int c>
  QELM_AVX2 static T Channel(T v) {
    if constexpr (c == 0) return _mm256_and_si256(v, Set32(255));
    constexpr char z = -128;  // a pshufb index that clears its byte
    const __m128i pick = _mm_setr_epi8(c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z);
    return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(pick));
  }
  // Blue, green, red and alpha values of 32-bit lanes as pixels: to bytes
  // with unsigned saturation (alpha 256 gives 255, a negative value 0), then
  // each 128-bit lane of four pixels transposed.
  static constexpr bool kSaturatingPack = true;
  QELM_AVX2 static T Pack(T b, T g, T r, T a) {
    const T bytes = _mm256_packus_epi16(_mm256_packus_epi32(b, g), _mm256_packus_epi32(r, a));
    const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(order));
  }
  QELM_AVX2 static F ToFloat(T v) { return _mm256_cvtepi32_ps(v); }
  QELM_AVX2 static T Truncate(F v) { return _mm256_cvttps_epi32(v); }
  // f as a float. f = 0 (weight 0 onto alpha 0) gives 0 / 0 in every
  // channel, whose truncation, the integer indefinite 0x80000000, Pack
  // saturates to 0: the pixel all zero, as it must be.
  QELM_AVX2 static F Divisor(T f) { return ToFloat(f); }
  QELM_AVX2 static F Div(F a, F b) { return _mm256_div_ps(a, b); }
  QELM_AVX2 static F Numerator(T dc, T sc, T wd, T ws) {
    return ToFloat(_mm256_add_epi32(_mm256_mullo_epi32(dc, wd), _mm256_mullo_epi32(sc, ws)));
  }
  QELM_AVX2 static T Bytes(const uint8_t* w) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w))); }
  QELM_AVX2 static T LookUp(const uint8_t* ma, const uint8_t* w, int stride) {
    return _mm256_setr_epi32(ma[w[0]], ma[w[stride]], ma[w[2 * stride]], ma[w[3 * stride]], ma[w[4 * stride]],
                             ma[w[5 * stride]], ma[w[6 * stride]], ma[w[7 * stride]]);
  }
  QELM_AVX2 static T MulBytes(T a, T e) { return MulLanesAvx2(a, e); }
  // The pixels of 4 bytes at row + c[0..8).
  QELM_AVX2 static T Columns(const uint8_t* row, const int32_t* c) {
    return _mm256_setr_epi32(int(Load32(row + c[0])), int(Load32(row + c[1])), int(Load32(row + c[2])),
                             int(Load32(row + c[3])), int(Load32(row + c[4])), int(Load32(row + c[5])),
                             int(Load32(row + c[6])), int(Load32(row + c[7])));
  }
};

}  // namespace qelm::kernels::avx2_over

#define QELM_LANES_NS avx2_over
#define QELM_LANES_TARGET QELM_AVX2
#include "graphics/kernels/over_span_lanes.h"
#include "graphics/kernels/over_columns_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

QELM_AVX2 int32_t OverSpan32Avx2(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                                 const uint8_t* ma) {
  return avx2_over::OverSpan<avx2_over::Lanes>(d, s, weight_bytes, stride, n, ma);
}

QELM_AVX2 int32_t OverColumns32Avx2(uint8_t* d, const uint8_t* row, const int32_t* cols, int32_t n, const uint8_t* ma) {
  return avx2_over::OverColumnsSpan<avx2_over::Lanes>(d, row, cols, n, ma);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t OverSpan32Avx2(uint8_t*, const uint8_t*, const uint8_t*, int, int32_t, const uint8_t*) { return 0; }
int32_t OverColumns32Avx2(uint8_t*, const uint8_t*, const int32_t*, int32_t, const uint8_t*) { return 0; }
}  // namespace qelm::kernels

#endif
