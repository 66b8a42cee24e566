// The over composite eight pixels at a time with AVX2: lane for lane the
// arithmetic of OverLanes (over_span.h), the products n formed in integer
// lanes (exact below 2^24 either way).
// Built for AVX2 function by function; called only where the processor has
// it.
#include "graphics/kernels/over_span.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

// Colour channel c of each pixel: its byte moved to the bottom of the
// 32-bit lane, the rest cleared.
template <int c>
[[gnu::always_inline]] QELM_AVX2 inline __m256i ChannelOf(__m256i v) {
  constexpr char z = -128;  // a pshufb index that clears its byte
  const __m256i pick = _mm256_setr_epi8(c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z,
                                        c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z);
  return _mm256_shuffle_epi8(v, pick);
}

// One colour channel of the composite: (D x wd + S x ws) / f truncated.
template <int c>
[[gnu::always_inline]] QELM_AVX2 inline __m256i Channel(__m256i d, __m256i s, __m256i wd, __m256i ws, __m256 ff) {
  const __m256i n = _mm256_add_epi32(_mm256_mullo_epi32(ChannelOf<c>(d), wd), _mm256_mullo_epi32(ChannelOf<c>(s), ws));
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), ff));
}

// Four byte values in 32-bit lanes (blue, green, red, alpha) packed into
// pixels: to bytes, then each lane of four pixels transposed.
QELM_AVX2 inline __m256i PackPixels(__m256i b, __m256i g, __m256i r, __m256i a) {
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(b, g), _mm256_packus_epi32(r, a));
  const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(order));
}

// Weights 0 and 255 only: the source made opaque, or the pixel kept (all
// zero where its alpha is 0).
[[gnu::always_inline]] QELM_AVX2 inline __m256i Shortcuts(__m256i d, __m256i s, __m256i e) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i full = _mm256_cmpeq_epi32(e, _mm256_set1_epi32(255));
  const __m256i kept = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_srli_epi32(d, 24), _mm256_setzero_si256()), d);
  return _mm256_blendv_epi8(kept, _mm256_or_si256(s, alpha), full);
}

[[gnu::always_inline]] QELM_AVX2 inline __m256i Lanes(__m256i d, __m256i s, __m256i e) {
  if (_mm256_testz_si256(_mm256_add_epi32(e, _mm256_set1_epi32(1)), _mm256_set1_epi32(0xFE))) return Shortcuts(d, s, e);
  const __m256i da = _mm256_srli_epi32(d, 24);
  const __m256i full = _mm256_cmpeq_epi32(e, _mm256_set1_epi32(255));
  const __m256i wd = _mm256_andnot_si256(full, _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), e), da));
  const __m256i ws = _mm256_slli_epi32(e, 8);
  const __m256i f = _mm256_add_epi32(wd, ws);
  const __m256 ff = _mm256_max_ps(_mm256_cvtepi32_ps(f), _mm256_set1_ps(1.0f));
  return PackPixels(Channel<0>(d, s, wd, ws, ff), Channel<1>(d, s, wd, ws, ff), Channel<2>(d, s, wd, ws, ff),
                    _mm256_srli_epi32(f, 8));
}

// The weights of eight pixels; Scaled: M(alpha, b) of each byte b, in
// 16-bit lanes as MulLanes (the upper 16 bits of each lane stay 0).
template <OverWeights kind, bool Scaled>
[[gnu::always_inline]] QELM_AVX2 inline __m256i WeightLanes(__m256i sv, const uint8_t* w, int stride, const uint8_t* ma,
                                                            __m256i av) {
  __m256i e;
  if constexpr (kind == OverWeights::kLookedUp) {
    return _mm256_setr_epi32(ma[w[0]], ma[w[stride]], ma[w[2 * stride]], ma[w[3 * stride]], ma[w[4 * stride]],
                             ma[w[5 * stride]], ma[w[6 * stride]], ma[w[7 * stride]]);
  } else if constexpr (kind == OverWeights::kSourceAlpha) {
    e = _mm256_srli_epi32(sv, 24);
  } else {
    e = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)));
  }
  if constexpr (!Scaled) return e;
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(av, e), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

template <OverWeights kind, bool Scaled>
QELM_AVX2 int32_t OverLoop(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                           const uint8_t* ma) {
  const __m256i av = _mm256_set1_epi16(static_cast<short>(MulRowAlpha(ma)));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
    const __m256i e = WeightLanes<kind, Scaled>(sv, weight_bytes + i * stride, stride, ma, av);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), Lanes(dv, sv, e));
  }
  return i;
}

template <OverWeights kind>
QELM_AVX2 int32_t OverLoopOf(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                             const uint8_t* ma) {
  if (MulRowAlpha(ma) == 255) return OverLoop<kind, false>(d, s, weight_bytes, stride, n, ma);
  return OverLoop<kind, true>(d, s, weight_bytes, stride, n, ma);
}

}  // namespace

QELM_AVX2 int32_t OverSpan32Avx2(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                                 const uint8_t* ma) {
  switch (OverWeightsOf(s, weight_bytes, stride, ma)) {
    case OverWeights::kSourceAlpha: return OverLoopOf<OverWeights::kSourceAlpha>(d, s, weight_bytes, stride, n, ma);
    case OverWeights::kPlane: return OverLoopOf<OverWeights::kPlane>(d, s, weight_bytes, stride, n, ma);
    default: return OverLoop<OverWeights::kLookedUp, false>(d, s, weight_bytes, stride, n, ma);
  }
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t OverSpan32Avx2(uint8_t*, const uint8_t*, const uint8_t*, int, int32_t, const uint8_t*) { return 0; }
}  // namespace qelm::kernels

#endif
