// The over composite sixteen pixels at a time with AVX-512 (F and BW): lane
// for lane the arithmetic of OverLanes (over_span.h), as the AVX2 form, with
// sixteen lanes to a register and the weight 255 and alpha 0 choices made by
// lane masks. Built for AVX-512 function by function; called only where the
// processor has it.
#include "graphics/kernels/over_span.h"

#include "graphics/kernels/avx512_intrinsics.h"

#if defined(__x86_64__) || defined(__i386__)

namespace qelm::kernels {

namespace {

#define QELM_AVX512 __attribute__((target("avx512f,avx512bw")))

// Colour channel c of each pixel: its byte moved to the bottom of the
// 32-bit lane, the rest cleared.
template <int c>
[[gnu::always_inline]] QELM_AVX512 inline __m512i ChannelOf(__m512i v) {
  constexpr char z = -128;  // a pshufb index that clears its byte
  const __m128i pick = _mm_setr_epi8(c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z);
  return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(pick));
}

// One colour channel of the composite: (D x wd + S x ws) / f truncated.
template <int c>
[[gnu::always_inline]] QELM_AVX512 inline __m512i Channel(__m512i d, __m512i s, __m512i wd, __m512i ws, __m512 ff) {
  const __m512i n = _mm512_add_epi32(_mm512_mullo_epi32(ChannelOf<c>(d), wd), _mm512_mullo_epi32(ChannelOf<c>(s), ws));
  return _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(n), ff));
}

// Four byte values in 32-bit lanes (blue, green, red, alpha) packed into
// pixels: to bytes, then each lane of four pixels transposed.
QELM_AVX512 inline __m512i PackPixels(__m512i b, __m512i g, __m512i r, __m512i a) {
  const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(b, g), _mm512_packus_epi32(r, a));
  const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm512_shuffle_epi8(bytes, _mm512_broadcast_i32x4(order));
}

// Weights 0 and 255 only: the source made opaque, or the pixel kept (all
// zero where its alpha is 0).
[[gnu::always_inline]] QELM_AVX512 inline __m512i Shortcuts(__m512i d, __m512i s, __m512i e) {
  const __mmask16 full = _mm512_cmpeq_epi32_mask(e, _mm512_set1_epi32(255));
  const __m512i kept = _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(d, _mm512_set1_epi32(static_cast<int>(0xFF000000u))), d);
  return _mm512_mask_mov_epi32(kept, full, _mm512_or_si512(s, _mm512_set1_epi32(static_cast<int>(0xFF000000u))));
}

[[gnu::always_inline]] QELM_AVX512 inline __m512i Lanes(__m512i d, __m512i s, __m512i e) {
  if (_mm512_test_epi32_mask(_mm512_add_epi32(e, _mm512_set1_epi32(1)), _mm512_set1_epi32(0xFE)) == 0)
    return Shortcuts(d, s, e);
  const __m512i da = _mm512_srli_epi32(d, 24);
  const __mmask16 partial = _mm512_cmpneq_epi32_mask(e, _mm512_set1_epi32(255));
  const __m512i wd = _mm512_maskz_mullo_epi32(partial, _mm512_sub_epi32(_mm512_set1_epi32(256), e), da);
  const __m512i ws = _mm512_slli_epi32(e, 8);
  const __m512i f = _mm512_add_epi32(wd, ws);
  const __m512 ff = _mm512_max_ps(_mm512_cvtepi32_ps(f), _mm512_set1_ps(1.0f));
  return PackPixels(Channel<0>(d, s, wd, ws, ff), Channel<1>(d, s, wd, ws, ff), Channel<2>(d, s, wd, ws, ff),
                    _mm512_srli_epi32(f, 8));
}

// The weights of sixteen pixels; Scaled: M(alpha, b) of each byte b, in
// 16-bit lanes as MulLanes (the upper 16 bits of each lane stay 0).
template <OverWeights kind, bool Scaled>
[[gnu::always_inline]] QELM_AVX512 inline __m512i WeightLanes(__m512i sv, const uint8_t* w, __m512i av) {
  __m512i e;
  if constexpr (kind == OverWeights::kSourceAlpha) e = _mm512_srli_epi32(sv, 24);
  else e = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
  if constexpr (!Scaled) return e;
  const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(av, e), _mm512_set1_epi16(128));
  return _mm512_srli_epi16(_mm512_mulhi_epu16(t, _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
}

template <OverWeights kind, bool Scaled>
QELM_AVX512 int32_t OverLoop(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                             uint32_t alpha) {
  const __m512i av = _mm512_set1_epi16(static_cast<short>(alpha));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i sv = _mm512_loadu_si512(s + 4 * i);
    const __m512i dv = _mm512_loadu_si512(d + 4 * i);
    const __m512i e = WeightLanes<kind, Scaled>(sv, weight_bytes + i * stride, av);
    _mm512_storeu_si512(d + 4 * i, Lanes(dv, sv, e));
  }
  return i;
}

template <OverWeights kind>
int32_t OverLoopOf(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n, uint32_t alpha) {
  if (alpha == 255) return OverLoop<kind, false>(d, s, weight_bytes, stride, n, alpha);
  return OverLoop<kind, true>(d, s, weight_bytes, stride, n, alpha);
}

const bool kProcessorHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
bool avx512_over = kProcessorHasAvx512;

}  // namespace

bool HasAvx512Over() { return avx512_over && HasAvx2Spans(); }
void UseAvx512Over(bool on) { avx512_over = on && kProcessorHasAvx512; }

// Weights looked up in a table of bytes are left to the AVX2 and SSE2 forms,
// as is a destination less than one vector (64 bytes) ahead of its source.
int32_t OverSpan32Avx512(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                         const uint8_t* ma) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  if (ahead != 0 && ahead < 64) return 0;
  const int32_t alpha = MulRowAlpha(ma);
  switch (OverWeightsOf(s, weight_bytes, stride, ma)) {
    case OverWeights::kSourceAlpha:
      return OverLoopOf<OverWeights::kSourceAlpha>(d, s, weight_bytes, stride, n, uint32_t(alpha));
    case OverWeights::kPlane: return OverLoopOf<OverWeights::kPlane>(d, s, weight_bytes, stride, n, uint32_t(alpha));
    default: return 0;
  }
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
bool HasAvx512Over() { return false; }
void UseAvx512Over(bool) {}
int32_t OverSpan32Avx512(uint8_t*, const uint8_t*, const uint8_t*, int, int32_t, const uint8_t*) { return 0; }
}  // namespace qelm::kernels

#endif
