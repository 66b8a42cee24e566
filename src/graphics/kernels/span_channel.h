// Whole-run forms of the channel-copy, alpha-copy, coverage-fill, luma-tint
// and blend-table rows for unscaled, unmirrored runs: the same bytes as the
// per-pixel operations, with SSE2, and with AVX2 where the processor has it
// (span_channel_avx2.cpp). The loops themselves are span_channel_lanes.h.
#pragma once
#include "graphics/kernels/lane_basics.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/kernels/mul_high.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The AVX2 forms of the loops of span_channel_lanes.h (0 pixels, or bytes,
// done where the build has no AVX2).
int32_t SelectBytesAvx2(uint8_t* d, const uint8_t* s, int32_t bytes, const uint8_t* pattern);
int32_t CoverageFill32Avx2(uint8_t* d, const uint8_t* c, int32_t n, uint32_t alpha, uint32_t fill);
int32_t CoverageFill16Avx2(uint8_t* d, const uint8_t* c, int32_t n, uint32_t alpha, uint32_t fill);
int32_t LumaTint32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t rest_amount, uint32_t tint);
int32_t Lut32Avx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha);
int32_t LutAlpha32Avx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha);
int32_t LumaTint16Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* tints);
int32_t Lut16Avx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha);
int32_t LutAlpha16Avx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha,
                       const uint32_t* palette);

// The luma tint loops with AVX-512 (F and BW), where the processor has it
// and the AVX2 spans run (0 pixels done otherwise);
// UseAvx512ChannelSpans(false) keeps to the AVX2 and SSE2 forms (tests run
// each).
int32_t LumaTint32Avx512(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t rest_amount,
                         uint32_t tint);
int32_t LumaTint16Avx512(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* tints);
bool HasAvx512ChannelSpans();
void UseAvx512ChannelSpans(bool on);

// The luma tint with AVX-512 where it is chosen, then AVX2 on the rest.
inline int32_t LumaTint32Wide(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t rest_amount,
                              uint32_t tint) {
  const int32_t i = HasAvx512ChannelSpans() ? LumaTint32Avx512(d, s, n, alpha, rest_amount, tint) : 0;
  return i + LumaTint32Avx2(d + 4 * i, s + 4 * i, n - i, alpha, rest_amount, tint);
}
inline int32_t LumaTint16Wide(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* tints) {
  const int32_t i = HasAvx512ChannelSpans() ? LumaTint16Avx512(d, s, n, alpha, tints) : 0;
  return i + LumaTint16Avx2(d + 2 * i, s + 2 * i, n - i, alpha, tints);
}

// The 3 x 32 bytes of a bit-select pattern: byte j is the mask of pixel
// byte j % bytes_per_pixel (set bits are taken from the source).
struct SelectPattern {
  uint8_t bytes[96];
  SelectPattern(uint32_t pixel_mask, int bytes_per_pixel) {
    for (int j = 0; j < 96; ++j) bytes[j] = static_cast<uint8_t>(pixel_mask >> (8 * (j % bytes_per_pixel)));
  }
};

}  // namespace qelm::kernels

#if defined(__SSE2__)
namespace qelm::kernels::sse2_lanes {

// The operations the loops use, on eight 16-bit or four 32-bit lanes.
struct Lanes : BasicLanes128 {
  using T = __m128i;
  static constexpr int kBytes = 16;
  // Look-ups lane by lane: the loops prefer their own scalar forms here.
  static constexpr bool kGathers = false;
  static T Gather(const uint32_t* table, T index) {
    alignas(16) uint32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), index);
    return _mm_setr_epi32(int(table[v[0]]), int(table[v[1]]), int(table[v[2]]), int(table[v[3]]));
  }
  static T GatherBytes(const uint8_t* table, T index) {
    alignas(16) uint32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), index);
    return _mm_setr_epi32(table[v[0]], table[v[1]], table[v[2]], table[v[3]]);
  }
  // The 16-bit lanes of the low or high half widened to 32-bit lanes.
  static T WordsLo(T v) { return _mm_unpacklo_epi16(v, _mm_setzero_si128()); }
  static T WordsHi(T v) { return _mm_unpackhi_epi16(v, _mm_setzero_si128()); }
  // m ? a : b, bit for bit.
  static T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  // M(w, v) = (w x v + 128) / 255 truncated, for w, v in 0..255, is
  // ((w x v + 129) x 257) >> 16: one multiply for the division, no shift.
  static T Mul(T w, T v) {
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(w, v), _mm_set1_epi16(129)), _mm_set1_epi16(257));
  }
  static T Madd16(T a, T b) { return _mm_madd_epi16(a, b); }
  static T Lo8(T v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static T Hi8(T v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
  static T Pack16(T lo, T hi) { return _mm_packus_epi16(lo, hi); }
  // 32-bit lanes of 0..255 packed to 16-bit lanes, in order.
  static T Pack32(T lo, T hi) { return _mm_packs_epi32(lo, hi); }
  // The weights (0..255) of 32-bit lanes, each in the four 16-bit lanes of
  // its pixel's bytes as Lo8 and Hi8 widen them.
  static T WeightsLo(T e) {
    const T ee = _mm_or_si128(e, _mm_slli_epi32(e, 16));
    return _mm_unpacklo_epi32(ee, ee);
  }
  static T WeightsHi(T e) {
    const T ee = _mm_or_si128(e, _mm_slli_epi32(e, 16));
    return _mm_unpackhi_epi32(ee, ee);
  }
  // v (0..255 in 32-bit lanes) in each of bytes 0 to 2 of its lane.
  static T Spread3(T v) { return _mm_or_si128(v, _mm_or_si128(_mm_slli_epi32(v, 8), _mm_slli_epi32(v, 16))); }
  static T CmpEq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
  static T CmpEq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
  static bool AllSet(T m) { return _mm_movemask_epi8(m) == 0xFFFF; }
  static bool AllEqual32(T a, T b) { return AllSet(CmpEq32(a, b)); }
  // Whether every bit is 0 (AVX2 and AVX-512: by one test).
  static bool AllZero(T v) { return AllEqual32(v, Zero()); }
  // Four bytes widened to 32-bit lanes, eight to 16-bit lanes.
  static T Bytes32(const uint8_t* p) {
    const T v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(p))), _mm_setzero_si128());
    return _mm_unpacklo_epi16(v, _mm_setzero_si128());
  }
  static T Bytes16(const uint8_t* p) { return MaskLanes8(p); }
};

}  // namespace qelm::kernels::sse2_lanes

#define QELM_LANES_NS sse2_lanes
#define QELM_LANES_TARGET
#include "graphics/kernels/span_channel_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS
#endif

namespace qelm::kernels {

#if defined(__SSE2__)
// A whole-run loop (one of span_channel_lanes.h) for n pixels of S source
// and D destination bytes: the AVX2 form where it is chosen, then the SSE2
// form on what is left of a vector's worth. Returns the pixels done; a
// destination just ahead of its source is left to the caller's pixel walk.
template <int S, int D, auto kAvx2, auto kSse2, class... A>
inline int32_t Spans(uint8_t* d, const uint8_t* s, int32_t n, A... args) {
  if (S == D && JustAhead(d, s)) return 0;
  const int32_t i = HasAvx2Spans() ? kAvx2(d, s, n, args...) : 0;
  return i + kSse2(d + D * i, s + S * i, n - i, args...);
}

// The bits selected by the pattern taken from n source pixels of B bytes.
inline int32_t SelectBytesSpan(uint8_t* d, const uint8_t* s, int32_t n, int bytes_per_pixel,
                               const SelectPattern& pattern) {
  if (JustAhead(d, s)) return 0;
  // Whole pixels only, so that no pixel is left half written: 48 bytes hold
  // whole 3-byte pixels and both vector sizes end on any multiple of 16.
  const int32_t whole = n * bytes_per_pixel, bytes = whole - whole % (bytes_per_pixel == 3 ? 48 : 16);
  const int32_t done = HasAvx2Spans() ? SelectBytesAvx2(d, s, bytes, pattern.bytes) : 0;
  return sse2_lanes::SelectBytes(d, s, bytes, pattern.bytes, done) / bytes_per_pixel;
}
#endif

}  // namespace qelm::kernels
