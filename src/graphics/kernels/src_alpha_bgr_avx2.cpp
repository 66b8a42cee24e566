// Source alpha from BGRA32 onto BGR24 sixteen pixels at a time with AVX2:
// the same bytes as SrcAlphaBgrSpan. The colour bytes and the weight of each
// byte are gathered from the four source vectors by byte shuffles, so the
// 48 destination bytes are read and written as three whole vectors. The
// mask form takes each pixel's weight byte from a mask plane instead,
// spread to its three colour bytes by one more shuffle (the bytes of
// MaskBetweenBgrSpan). Built for AVX2 function by function; called only
// where the processor has it.
#include <array>

#include "graphics/kernels/span_mask_bgr_depths.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/lookup_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

// The shuffle that moves, from source vector v (pixels 4v..4v+3), into byte j
// of destination vector k (bytes 16k..16k+15 of the packed run) the colour
// byte it holds, or with `weight` its pixel's alpha byte; other bytes clear.
using Shuffle = std::array<char, 16>;
constexpr Shuffle PackShuffle(int k, int v, bool weight) {
  Shuffle out{};
  for (int j = 0; j < 16; ++j) {
    const int byte = 16 * k + j, pixel = byte / 3;
    out[size_t(j)] = pixel / 4 == v ? char(4 * (pixel % 4) + (weight ? 3 : byte % 3)) : char(-128);
  }
  return out;
}

// Destination vector k draws on source vectors k and k + 1.
template <int k, bool weight>
QELM_AVX2 inline __m128i Packed(const __m128i (&sv)[4]) {
  static constexpr Shuffle first = PackShuffle(k, k, weight), second = PackShuffle(k, k + 1, weight);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first.data()));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second.data()));
  return _mm_or_si128(_mm_shuffle_epi8(sv[k], a), _mm_shuffle_epi8(sv[k + 1], b));
}

// The shuffle that moves into byte j of destination vector k the weight of
// its pixel from sixteen mask bytes.
constexpr Shuffle SpreadShuffle(int k) {
  Shuffle out{};
  for (int j = 0; j < 16; ++j) out[size_t(j)] = char((16 * k + j) / 3);
  return out;
}

template <int k>
QELM_AVX2 inline __m128i Spread(__m128i mask_bytes) {
  static constexpr Shuffle spread = SpreadShuffle(k);
  return _mm_shuffle_epi8(mask_bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread.data())));
}

// M(w, v) on sixteen 16-bit lanes, as MulLanes.
QELM_AVX2 inline __m256i Mul16(__m256i w, __m256i v) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(w, v), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Sixteen destination bytes mixed with their colour bytes by their weight
// bytes: M(e, s) + M(255 - e, d), e = M(alpha, weight byte).
template <bool Scaled>
QELM_AVX2 inline __m128i MixBytes(__m128i dv, __m128i colour, __m128i weight, __m256i alpha) {
  __m256i e = _mm256_cvtepu8_epi16(weight);
  if constexpr (Scaled) e = Mul16(alpha, e);
  const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), e);
  const __m256i out = _mm256_add_epi16(Mul16(e, _mm256_cvtepu8_epi16(colour)), Mul16(rest, _mm256_cvtepu8_epi16(dv)));
  return _mm_packus_epi16(_mm256_castsi256_si128(out), _mm256_extracti128_si256(out, 1));
}

// Sixteen pixels at a time; Masked: the weight bytes are the sixteen
// bytes at m, else the source pixels' alpha bytes.
template <bool Scaled, bool Masked>
QELM_AVX2 int32_t BgrRuns(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  const __m256i av = _mm256_set1_epi16(static_cast<short>(alpha));
  const __m128i weight_bytes = Masked ? _mm_set1_epi8(-1) : _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i sv[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 16)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 32)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 48))};
    const __m128i mv = Masked ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)) : _mm_setzero_si128();
    const __m128i any = Masked ? mv : _mm_or_si128(_mm_or_si128(sv[0], sv[1]), _mm_or_si128(sv[2], sv[3]));
    if (_mm_testz_si128(any, weight_bytes)) continue;  // every weight 0
    __m128i* out = reinterpret_cast<__m128i*>(d + 3 * i);
    const __m128i c0 = Packed<0, false>(sv), c1 = Packed<1, false>(sv), c2 = Packed<2, false>(sv);
    const __m128i all = Masked ? mv : _mm_and_si128(_mm_and_si128(sv[0], sv[1]), _mm_and_si128(sv[2], sv[3]));
    if (!Scaled && _mm_testc_si128(all, weight_bytes)) {  // every weight 255
      _mm_storeu_si128(out, c0);
      _mm_storeu_si128(out + 1, c1);
      _mm_storeu_si128(out + 2, c2);
      continue;
    }
    const __m128i w0 = Masked ? Spread<0>(mv) : Packed<0, true>(sv);
    const __m128i w1 = Masked ? Spread<1>(mv) : Packed<1, true>(sv);
    const __m128i w2 = Masked ? Spread<2>(mv) : Packed<2, true>(sv);
    const __m128i d0 = _mm_loadu_si128(out), d1 = _mm_loadu_si128(out + 1), d2 = _mm_loadu_si128(out + 2);
    _mm_storeu_si128(out, MixBytes<Scaled>(d0, c0, w0, av));
    _mm_storeu_si128(out + 1, MixBytes<Scaled>(d1, c1, w1, av));
    _mm_storeu_si128(out + 2, MixBytes<Scaled>(d2, c2, w2, av));
  }
  return i;
}

template <bool Masked>
QELM_AVX2 int32_t BgrRunsOf(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  return alpha == 255 ? BgrRuns<false, Masked>(d, s, m, n, alpha) : BgrRuns<true, Masked>(d, s, m, n, alpha);
}

}  // namespace

// ma is the MulTable row of the alpha, M(a, 255) = a; any other table is
// left to the caller's loop.
int32_t SrcAlphaBgrAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* ma) {
  const uint32_t alpha = ma[255];
  if (ma != MulTable + alpha * 256) return 0;
  return BgrRunsOf<false>(d, s, nullptr, n, alpha);
}

int32_t MaskAlphaBgrAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  return BgrRunsOf<true>(d, s, m, n, alpha);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t SrcAlphaBgrAvx2(uint8_t*, const uint8_t*, int32_t, const uint8_t*) { return 0; }
int32_t MaskAlphaBgrAvx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif
