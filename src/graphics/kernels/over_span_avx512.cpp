// The over composite sixteen pixels at a time with AVX-512 (F and BW): the
// loops of over_span_lanes.h on 512-bit registers, as the AVX2 form, the
// weight 255 and alpha 0 choices made by lane masks. Built for AVX-512
// function by function; called only where the processor has it.
#include "graphics/kernels/over_columns_span.h"

#include "graphics/kernels/avx512_intrinsics.h"

#if defined(__x86_64__) || defined(__i386__)

#define QELM_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace qelm::kernels::avx512_over {

// Looked-up weights are left to the AVX2 and SSE2 forms.
struct Lanes : BasicLanes512 {
  using T = __m512i;
  using F = __m512;
  static constexpr int kPixels = 16;
  static constexpr bool kLooksUp = false;
  QELM_AVX512 static T AlphaOf(T v) { return _mm512_srli_epi32(v, 24); }
  QELM_AVX512 static T Times256(T v) { return _mm512_slli_epi32(v, 8); }
  QELM_AVX512 static T Over256(T v) { return _mm512_srli_epi32(v, 8); }
  QELM_AVX512 static __mmask16 Eq32(T a, T b) { return _mm512_cmpeq_epi32_mask(a, b); }
  QELM_AVX512 static T Select(__mmask16 m, T a, T b) { return _mm512_mask_mov_epi32(b, m, a); }
  QELM_AVX512 static T ClearWhere(__mmask16 m, T v) { return _mm512_maskz_mov_epi32(static_cast<__mmask16>(~m), v); }
  QELM_AVX512 static bool NoneSet(T v, T bits) { return _mm512_test_epi32_mask(v, bits) == 0; }
  // Colour channel c of each pixel: its byte moved to the bottom of the
  // 32-bit lane, the rest cleared.
  template <int c>
  QELM_AVX512 static T Channel(T v) {
    constexpr char z = -128;  // a pshufb index that clears its byte
    const __m128i pick = _mm_setr_epi8(c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z);
    return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(pick));
  }
  // Blue, green, red and alpha values of 32-bit lanes as pixels: to bytes
  // with unsigned saturation (alpha 256 gives 255, a negative value 0), then
  // each 128-bit lane of four pixels transposed.
  static constexpr bool kSaturatingPack = true;
  QELM_AVX512 static T Pack(T b, T g, T r, T a) {
    const T bytes = _mm512_packus_epi16(_mm512_packus_epi32(b, g), _mm512_packus_epi32(r, a));
    const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm512_shuffle_epi8(bytes, _mm512_broadcast_i32x4(order));
  }
  QELM_AVX512 static F ToFloat(T v) { return _mm512_cvtepi32_ps(v); }
  QELM_AVX512 static T Truncate(F v) { return _mm512_cvttps_epi32(v); }
  // f as a float. f = 0 (weight 0 onto alpha 0) gives 0 / 0 in every
  // channel, whose truncation, the integer indefinite 0x80000000, Pack
  // saturates to 0: the pixel all zero, as it must be.
  QELM_AVX512 static F Divisor(T f) { return ToFloat(f); }
  QELM_AVX512 static F Div(F a, F b) { return _mm512_div_ps(a, b); }
  QELM_AVX512 static F Numerator(T dc, T sc, T wd, T ws) {
    return ToFloat(_mm512_add_epi32(_mm512_mullo_epi32(dc, wd), _mm512_mullo_epi32(sc, ws)));
  }
  QELM_AVX512 static T Bytes(const uint8_t* w) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
  }
  QELM_AVX512 static T MulBytes(T a, T e) {
    const T t = _mm512_add_epi16(_mm512_mullo_epi16(a, e), _mm512_set1_epi16(128));
    return _mm512_srli_epi16(_mm512_mulhi_epu16(t, _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
  }
  // The pixels of 4 bytes at row + c[0..16).
  QELM_AVX512 static T Columns(const uint8_t* row, const int32_t* c) {
    auto at = [&](int j) { return int(Load32(row + c[j])); };
    return _mm512_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11),
                             at(12), at(13), at(14), at(15));
  }
};

}  // namespace qelm::kernels::avx512_over

#define QELM_LANES_NS avx512_over
#define QELM_LANES_TARGET QELM_AVX512
#include "graphics/kernels/over_span_lanes.h"
#include "graphics/kernels/over_columns_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

namespace {

const bool kProcessorHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
bool avx512_chosen = kProcessorHasAvx512;

}  // namespace

bool HasAvx512Over() { return avx512_chosen && HasAvx2Spans(); }
void UseAvx512Over(bool on) { avx512_chosen = on && kProcessorHasAvx512; }

// A destination less than one vector (64 bytes) ahead of its source is left
// to the AVX2 and SSE2 forms.
int32_t OverSpan32Avx512(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                         const uint8_t* ma) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  if (ahead != 0 && ahead < 64) return 0;
  return avx512_over::OverSpan<avx512_over::Lanes>(d, s, weight_bytes, stride, n, ma);
}

int32_t OverColumns32Avx512(uint8_t* d, const uint8_t* row, const int32_t* cols, int32_t n, const uint8_t* ma) {
  return avx512_over::OverColumnsSpan<avx512_over::Lanes>(d, row, cols, n, ma);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
bool HasAvx512Over() { return false; }
void UseAvx512Over(bool) {}
int32_t OverSpan32Avx512(uint8_t*, const uint8_t*, const uint8_t*, int, int32_t, const uint8_t*) { return 0; }
int32_t OverColumns32Avx512(uint8_t*, const uint8_t*, const int32_t*, int32_t, const uint8_t*) { return 0; }
}  // namespace qelm::kernels

#endif
