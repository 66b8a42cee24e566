// The 8-bit source runs of span_index_source.h and span_index_const_alpha.h
// eight pixels at a time with AVX2: the eight table entries read into one
// register, narrowed to words or packed to three bytes, mixed with the
// destination by the constant alpha, and stored beside the bytes they
// leave (keyed pixels, a 32-bit pixel's fourth byte). Built for AVX2
// function by function; called only where the processor has it.
#include "graphics/kernels/span_index_const_alpha.h"
#include "graphics/kernels/span_index_source.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/avx2_lanes.h"
#include "graphics/kernels/mul_high_avx2.h"
#include "graphics/kernels/span_index_source_lanes.h"

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

using avx2::LookUp8;
using avx2::PackThree;
using avx2::SpreadThree;

template <int D, bool Keyed>
QELM_AVX2 int32_t Runs(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, uint32_t key) {
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key)), fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i)));
    const __m256i v = LookUp8(table, s + i);
    // Lanes that keep the destination: all of a keyed pixel.
    const __m256i skip = Keyed ? _mm256_cmpeq_epi32(index, k) : _mm256_setzero_si256();
    if constexpr (D == 4) {
      uint8_t* p = d + 4 * i;
      const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(v, dv, _mm256_or_si256(skip, fourth)));
    } else if constexpr (D == 3) {
      uint8_t* p = d + 3 * i;
      __m256i out = PackThree(v);
      if constexpr (Keyed) out = _mm256_blendv_epi8(out, Load24BytesAvx2(p), PackThree(skip));
      Store24BytesAvx2(p, out);
    } else {
      __m128i* p = reinterpret_cast<__m128i*>(d + 2 * i);
      // The words are below 32768: the signed pack keeps them.
      __m128i out = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
      if constexpr (Keyed) {
        const __m128i skip16 = _mm_packs_epi32(_mm256_castsi256_si128(skip), _mm256_extracti128_si256(skip, 1));
        out = _mm_blendv_epi8(out, _mm_loadu_si128(p), skip16);
      }
      _mm_storeu_si128(p, out);
    }
  }
  return i;
}

// Constant alpha onto BGR24 or BGRX32: every colour byte M(a, s) + M(255 - a, d).
template <int D, bool Keyed>
QELM_AVX2 int32_t ConstAlphaRuns(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, uint32_t alpha,
                                 uint32_t key) {
  const avx2::HighMix mix(alpha);
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key)), fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i)));
    const __m256i colour = LookUp8(palette, s + i);
    const __m256i skip = Keyed ? _mm256_cmpeq_epi32(index, k) : _mm256_setzero_si256();
    if constexpr (D == 4) {
      uint8_t* p = d + 4 * i;
      const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i out = _mm256_blendv_epi8(mix(colour, dv), dv, _mm256_or_si256(skip, fourth));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
    } else {
      uint8_t* p = d + 3 * i;
      const __m256i dv = Load24BytesAvx2(p);
      __m256i out = mix(PackThree(colour), dv);
      if constexpr (Keyed) out = _mm256_blendv_epi8(out, dv, PackThree(skip));
      Store24BytesAvx2(p, out);
    }
  }
  return i;
}

// The destination key onto BGR24 or BGRX32: the table's colour bytes where
// the destination's equal the key; eight pixels none of which equal it are
// left without reading the table.
template <int D>
QELM_AVX2 int32_t DstKeyRuns(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, uint32_t key) {
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key)), colour = _mm256_set1_epi32(0xFFFFFF);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint8_t* p = d + D * i;
    if constexpr (D == 4) {
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(old, colour), k);
      if (_mm256_testz_si256(hit, hit)) continue;
      const __m256i out = _mm256_blendv_epi8(old, LookUp8(table, s + i), _mm256_and_si256(hit, colour));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
    } else {
      const __m256i old = Load24BytesAvx2(p);
      const __m256i hit = _mm256_cmpeq_epi32(SpreadThree(old), k);
      if (_mm256_testz_si256(hit, hit)) continue;
      Store24BytesAvx2(p, _mm256_blendv_epi8(old, PackThree(LookUp8(table, s + i)), PackThree(hit)));
    }
  }
  return i;
}

QELM_AVX2 int32_t LayOutBgrRuns(uint8_t* out, const uint8_t* s, int32_t k, const uint32_t* palette) {
  int32_t i = 0;
  for (; i + 8 <= k; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * i), PackThree(LookUp8(palette, s + i)));
  return i;
}

}  // namespace

int32_t LayOutBgrAvx2(uint8_t* out, const uint8_t* s, int32_t k, const uint32_t* palette) {
  return LayOutBgrRuns(out, s, k, palette);
}

int32_t IndexDstKeyAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, int bytes, uint32_t key) {
  if (bytes == 4) return DstKeyRuns<4>(d, s, n, table, key);
  if (bytes == 3) return DstKeyRuns<3>(d, s, n, table, key);
  return 0;
}

int32_t IndexConstAlphaAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, int bytes,
                            uint32_t alpha, bool keyed, uint32_t key) {
  switch (bytes * 2 + int(keyed)) {
    case 6: return ConstAlphaRuns<3, false>(d, s, n, palette, alpha, key);
    case 7: return ConstAlphaRuns<3, true>(d, s, n, palette, alpha, key);
    case 8: return ConstAlphaRuns<4, false>(d, s, n, palette, alpha, key);
    case 9: return ConstAlphaRuns<4, true>(d, s, n, palette, alpha, key);
    default: return 0;
  }
}

int32_t IndexSourceAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, int bytes, bool keyed,
                        uint32_t key) {
  switch (bytes * 2 + int(keyed)) {
    case 4: return Runs<2, false>(d, s, n, table, key);
    case 5: return Runs<2, true>(d, s, n, table, key);
    case 6: return Runs<3, false>(d, s, n, table, key);
    case 7: return Runs<3, true>(d, s, n, table, key);
    case 8: return Runs<4, false>(d, s, n, table, key);
    case 9: return Runs<4, true>(d, s, n, table, key);
    default: return 0;
  }
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t IndexSourceAvx2(uint8_t*, const uint8_t*, int32_t, const uint32_t*, int, bool, uint32_t) { return 0; }
int32_t IndexDstKeyAvx2(uint8_t*, const uint8_t*, int32_t, const uint32_t*, int, uint32_t) { return 0; }
int32_t LayOutBgrAvx2(uint8_t*, const uint8_t*, int32_t, const uint32_t*) { return 0; }
int32_t IndexConstAlphaAvx2(uint8_t*, const uint8_t*, int32_t, const uint32_t*, int, uint32_t, bool, uint32_t) {
  return 0;
}
}  // namespace qelm::kernels

#endif
